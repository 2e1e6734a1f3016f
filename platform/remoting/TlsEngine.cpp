#include "platform/remoting/TlsEngine.h"

#include <openssl/bio.h>
#include <openssl/err.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>

#include <algorithm>
#include <cstring>
#include <new>

namespace remoting {

// The BIO between OpenSSL and the engine's two queues.
struct TlsEngineBio {
    static TlsEngine* engine(BIO* bio) { return static_cast<TlsEngine*>(BIO_get_data(bio)); }

    static int write(BIO* bio, const char* data, int size)
    {
        BIO_clear_retry_flags(bio);
        if (size <= 0)
            return 0;
        engine(bio)->m_out.append(data, static_cast<std::size_t>(size));
        return size;
    }

    static int read(BIO* bio, char* data, int size)
    {
        BIO_clear_retry_flags(bio);
        TlsEngine* e = engine(bio);
        const std::size_t wanted = static_cast<std::size_t>(std::max(size, 0));
        // The queue holds what came before the lent bytes.
        if (e->m_inRead < e->m_in.size()) {
            const std::size_t n = std::min(e->m_in.size() - e->m_inRead, wanted);
            std::memcpy(data, e->m_in.data() + e->m_inRead, n);
            e->m_inRead += n;
            if (e->m_inRead == e->m_in.size()) {
                std::string().swap(e->m_in);
                e->m_inRead = 0;
            }
            return static_cast<int>(n);
        }
        if (e->m_lentRead < e->m_lentSize) {
            const std::size_t n = std::min(e->m_lentSize - e->m_lentRead, wanted);
            std::memcpy(data, e->m_lent + e->m_lentRead, n);
            e->m_lentRead += n;
            return static_cast<int>(n);
        }
        BIO_set_retry_read(bio);
        return -1;
    }

    static long control(BIO* bio, int command, long, void*)
    {
        switch (command) {
        case BIO_CTRL_FLUSH:
            return 1;
        case BIO_CTRL_PENDING: {
            const TlsEngine* e = engine(bio);
            return static_cast<long>(e->m_in.size() - e->m_inRead + e->m_lentSize - e->m_lentRead);
        }
        default:
            return 0;
        }
    }

    static int create(BIO* bio)
    {
        BIO_set_init(bio, 1);
        return 1;
    }

    static const BIO_METHOD* method()
    {
        static BIO_METHOD* const m = [] {
            BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "teqa-tls-queue");
            if (!made)
                throw std::bad_alloc();
            BIO_meth_set_write(made, &TlsEngineBio::write);
            BIO_meth_set_read(made, &TlsEngineBio::read);
            BIO_meth_set_ctrl(made, &TlsEngineBio::control);
            BIO_meth_set_create(made, &TlsEngineBio::create);
            return made;
        }();
        return m;
    }
};

namespace {

// SSL_get_error reads the thread's error queue, which must hold nothing of earlier calls. It nearly
// always is empty, and looking costs a fraction of emptying it (its slots cleared one by one).
void clearErrors()
{
    if (ERR_peek_error() != 0)
        ERR_clear_error();
}

} // namespace

TlsEngine::TlsEngine(SSL_CTX* context) : m_ssl(SSL_new(context))
{
    if (!m_ssl)
        throw std::bad_alloc();
    BIO* bio = BIO_new(TlsEngineBio::method());
    if (!bio) {
        SSL_free(m_ssl);
        throw std::bad_alloc();
    }
    BIO_set_data(bio, this);
    SSL_set_bio(m_ssl, bio, bio);
    SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    SSL_set_accept_state(m_ssl);
}

TlsEngine::~TlsEngine()
{
    SSL_free(m_ssl);
}

TlsEngine::Want TlsEngine::outcome(int ok)
{
    if (ok > 0)
        return Want::Nothing;
    switch (SSL_get_error(m_ssl, ok)) {
    case SSL_ERROR_WANT_READ:
        return Want::Input;
    case SSL_ERROR_ZERO_RETURN:
        m_error = boost::asio::error::eof;
        return Want::Closed;
    case SSL_ERROR_SSL: {
        const unsigned long code = ERR_get_error();
        ERR_clear_error();
        m_error = boost::system::error_code(static_cast<int>(code), boost::asio::error::get_ssl_category());
        return Want::Failed;
    }
    default:
        // The queue never fails a write and asks to retry an empty read: anything else is the
        // session ending unexpectedly.
        ERR_clear_error();
        m_error = boost::asio::ssl::error::stream_truncated;
        return Want::Failed;
    }
}

TlsEngine::Want TlsEngine::handshake()
{
    clearErrors();
    return outcome(SSL_do_handshake(m_ssl));
}

TlsEngine::Want TlsEngine::read(void* data, std::size_t size, std::size_t& done)
{
    done = 0;
    if (m_ended != Want::Nothing)
        return m_ended;
    clearErrors();
    const Want first = outcome(SSL_read_ex(m_ssl, data, size, &done));
    if (first != Want::Nothing)
        return first;
    // A read gives one record at a time: the records already received go in too, so that a
    // request sent as head and body comes in one step instead of one per record.
    while (done < size && (SSL_pending(m_ssl) > 0 || hasInput())) {
        clearErrors();
        std::size_t more = 0;
        const Want next = outcome(SSL_read_ex(m_ssl, static_cast<char*>(data) + done, size - done, &more));
        if (next == Want::Closed || next == Want::Failed)
            m_ended = next;  // what was read stands; the end is told at the next read
        if (next != Want::Nothing)
            break;
        done += more;
    }
    return Want::Nothing;
}

TlsEngine::Want TlsEngine::write(const void* data, std::size_t size, std::size_t& done)
{
    done = 0;
    reserveOutput(size);
    const char* from = static_cast<const char*>(data);
    // A partial write takes one record a call: the loop makes all of them.
    while (done < size) {
        clearErrors();
        std::size_t n = 0;
        const Want want = outcome(SSL_write_ex(m_ssl, from + done, size - done, &n));
        done += n;
        if (want != Want::Nothing)
            return done > 0 && want == Want::Input ? Want::Nothing : want;
    }
    return Want::Nothing;
}

TlsEngine::Want TlsEngine::writeTo(std::string& into, const void* data, std::size_t size, std::size_t& done)
{
    into.clear();
    m_out.swap(into);
    const Want want = write(data, size, done);
    m_out.swap(into);
    return want;
}

void TlsEngine::keepOutput(const char* data, std::size_t size)
{
    m_out.append(data, size);
}

void TlsEngine::reserveOutput(std::size_t plainBytes)
{
    // Room for the records' own bytes too, so that the queue grows once.
    m_out.reserve(m_out.size() + plainBytes + (plainBytes / 16384 + 1) * 64);
}

void TlsEngine::outputSent()
{
    std::string().swap(m_out);
}

char* TlsEngine::inputSpace(std::size_t size)
{
    if (m_inRead > 0) {
        m_in.erase(0, m_inRead);
        m_inRead = 0;
    }
    m_inSpaceAt = m_in.size();
    m_in.resize(m_inSpaceAt + size);
    return m_in.data() + m_inSpaceAt;
}

void TlsEngine::inputReceived(std::size_t received)
{
    m_in.resize(m_inSpaceAt + received);
    if (m_in.empty())
        std::string().swap(m_in);
}

void TlsEngine::lendInput(const char* data, std::size_t size)
{
    keepLentInput();
    m_lent = data;
    m_lentSize = size;
    m_lentRead = 0;
}

void TlsEngine::keepLentInput()
{
    if (m_lentRead < m_lentSize) {
        if (m_inRead > 0) {
            m_in.erase(0, m_inRead);
            m_inRead = 0;
        }
        m_in.append(m_lent + m_lentRead, m_lentSize - m_lentRead);
    }
    m_lent = nullptr;
    m_lentSize = 0;
    m_lentRead = 0;
}

} // namespace remoting
