#pragma once
// TMainBaseForm: the main window. It creates and docks the navigator (left) and the one control
// panel (right), shows who is signed in and the count of unread messages, hosts the news board,
// offers the application-wide commands (settings, password, messages, help, about, relogin, exit)
// and routes the shell's messages: most go on to the navigator unchanged.
#include <QMainWindow>
#include <QString>

#include <functional>

class QColor;
class QLabel;
class QTabBar;
class QMenu;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class TCcAbout;
class TControlForm;
class TDockDragger;
class TNaviForm;

// A label's text colour, and the colour it shows (the main window's hover colours).
void SetLabelColor(QLabel* label, const QColor& color);
QColor LabelColor(const QLabel* label);

// The commands whose windows other parts of the shell provide; each does nothing until its part
// installs it.
struct TMainCommands {
    std::function<bool()> ShowSetSystemForm;           // true: OK with the reset choice
    std::function<void()> ShowPasswordForm;
    std::function<void(int kind, const QString& imeName)> ShowMsgForm; // 2 inbox, 0 new message
    std::function<void()> ShowLoginInfo;
    std::function<void()> LoadNewsBoard;               // fills the news board (on show)
    std::function<void()> RefreshNewsBoard;            // "刷新公告"
};
TMainCommands& MainCommands();

class TMainBaseForm : public QMainWindow {
    Q_OBJECT
public:
    // createNavigator false: a plain stand-in pane instead of the navigator (tests without a server).
    explicit TMainBaseForm(QWidget* parent = nullptr, bool createNavigator = true);
    ~TMainBaseForm() override;

    QWidget* Navigator = nullptr;  // the navigator pane
    TNaviForm* Navi = nullptr;     // the navigator itself, when created
    QString HelpFileName;
    bool NewsLoading = true;
    int NewsPage = 1;
    bool Closing = false;

    // ---- Layout
    QWidget* PanelToolBarTop = nullptr;
    QToolBar* ToolBar = nullptr;
    QWidget* PanelURL = nullptr;
    QLabel* WebURL = nullptr;
    QWidget* pnlNavi = nullptr;
    QSplitter* splSeparator = nullptr;
    QWidget* pnlDock = nullptr;
    QWidget* pnlClose = nullptr;
    QToolButton* imgClose = nullptr;
    QWidget* pgcDock = nullptr;
    // The docked panel's caption (the function, or with its chosen class or student) on its tab.
    QTabBar* tabDock = nullptr;
    QWidget* pnlInfo = nullptr;
    QTabWidget* pgcNews = nullptr;
    QWidget* tshNews = nullptr;
    QWidget* WebNews = nullptr; // the news board's container (its layout is empty until the board fills it)
    QLabel* lblMsg = nullptr;
    QLabel* lblLoginInfo = nullptr;
    QLabel* lblRefresh = nullptr;
    QStatusBar* stbRight = nullptr;
    QMenu* popMsg = nullptr;
    QMenu* popDohelp = nullptr;
    QMenu* PopExit = nullptr;
    TCcAbout* CcAbout = nullptr;

    QAction* actSetEnv = nullptr;
    QAction* actPass = nullptr;
    QAction* actMsg = nullptr;
    QAction* actSendMsg = nullptr;
    QAction* actContent = nullptr;
    QAction* actOnline = nullptr;
    QAction* actMail = nullptr;
    QAction* actAbout = nullptr;
    QAction* actClose = nullptr;
    QAction* actRelogin = nullptr;

    // Restarts the program after a relogin; tests replace it.
    std::function<void()> Restart;

    // The window procedure of the shell's messages.
    void Dispatch(int message, qintptr wParam, qintptr lParam);
    void ShowInfoPane(bool Show);
    bool InfoPaneShown() const;
    // pnlNavi takes only a navigator, and offers itself only to a floating one.
    bool pnlNaviDockOver(QWidget* form) const;
    bool pnlNaviGetSiteInfo(QWidget* form) const;
    // The control panel floats out of pgcDock and docks back; so does the navigator out of pnlNavi.
    TDockDragger* PanelDock = nullptr;
    TDockDragger* NaviDock = nullptr;
    // Makes a navigator dockable into pnlNavi (the window's own navigator is made so at creation).
    TDockDragger* MakeNavigatorDockable(QWidget* navigator);
    static QString GetIdentityName();
    static QString WeekdayName(const QDate& date);
    QString UserLine() const;
    void ShowUserLine();
    void RefreshMessageCount();
    QString CurrentImeName() const;
    // The packet of "login_open_sys_news" for an operation (see the news board).
    static QByteArray OpenSysNews(int Op, const QString& Data, int Page);
    void ResetNaviWidth();
    // Closes the open function the way exit does (each page may ask to save); true when closed.
    bool CloseOpenFunction();
    // F1: the help file, unless a function is open without pages.
    void ShowHelp();

    void actReloginExecute();
    void lblMsgClick();
    void imgCloseClick();
    // The message manager of that kind; the counter is read again when it closes.
    void ShowMessages(int Kind);
    // "刷新公告": the news board and the message counter.
    void RefreshBoard();
    // A call found the session gone: offers to sign in again and reloads the open function.
    void SessionLost();
    // The address "在线服务" opens (settings key OnlineService); empty: the item is disabled.
    QString OnlineServiceUrl;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void actDockExecute();
    bool ProgressShown() const;
    bool m_shownOnce = false;
    QLabel* m_navigatorStandIn = nullptr;
};
