#pragma once
// A server's TLS stream over a TCP socket, for the host's reads and writes, built on TlsEngine:
// between messages it holds no record buffers (see TlsEngine.h): the bytes of a message are read
// and encrypted in buffers of the thread that runs its step, and only what is left over when the
// step ends is kept. The host's deadline sweep bounds every wait. One operation at a time: a read
// and a write must not be pending together (the server answers a request only after reading it).
#include "platform/remoting/TlsEngine.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/execution/blocking.hpp>
#include <boost/asio/execution/execute.hpp>
#include <boost/asio/execution/relationship.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/require.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace remoting {

// Sends as much of data as the socket takes now, without waiting; returns how much. A failure
// other than a full socket is told in ec.
inline std::size_t sendWithoutWaiting(int socket, const char* data, std::size_t size, boost::system::error_code& ec)
{
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(socket, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0)
            sent += static_cast<std::size_t>(n);
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        else if (errno != EINTR) {
            ec = boost::system::error_code(errno, boost::system::system_category());
            break;
        }
    }
    return sent;
}

class TlsStream {
public:
    using next_layer_type = boost::asio::ip::tcp::socket;
    using executor_type = next_layer_type::executor_type;

    TlsStream(boost::asio::ip::tcp::socket&& socket, boost::asio::ssl::context& context)
        : m_next(std::move(socket)), m_engine(context.native_handle())
    {
    }

    executor_type get_executor() { return m_next.get_executor(); }
    next_layer_type& next_layer() { return m_next; }

    template <class Handler> auto async_handshake(boost::asio::ssl::stream_base::handshake_type, Handler&& handler)
    {
        return run<false>([](TlsEngine& e, std::size_t& done) {
            done = 0;
            return e.handshake();
        }, std::forward<Handler>(handler));
    }

    template <class Buffers, class Handler> auto async_read_some(const Buffers& buffers, Handler&& handler)
    {
        const auto to = first<boost::asio::mutable_buffer>(buffers);
        return run<true>([to](TlsEngine& e, std::size_t& done) { return e.read(to.data(), to.size(), done); },
                   std::forward<Handler>(handler), to.size() == 0);
    }

    // Up to kBatch bytes are encrypted and go to the socket in one write: an answer of a few
    // records costs one system call, and the peer is woken once. A piece too short for a record
    // of its own (an answer's head) shares one with the start of what follows, and only that
    // record's bytes are copied; the rest is encrypted from where it lies.
    template <class Buffers, class Handler> auto async_write_some(const Buffers& buffers, Handler&& handler)
    {
        Pieces pieces;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers) && pieces.count < pieces.at.size() && pieces.total < kBatch; ++it) {
            boost::asio::const_buffer b(*it);
            if (b.size() == 0)
                continue;
            pieces.at[pieces.count++] = boost::asio::buffer(b.data(), std::min(b.size(), kBatch - pieces.total));
            pieces.total += pieces.at[pieces.count - 1].size();
        }
        return run<true>([pieces](TlsEngine& e, std::size_t& done) { return writePieces(e, pieces, done); },
                         std::forward<Handler>(handler), pieces.total == 0);
    }

    // Encrypts data of at most kBatch bytes and sends it without waiting, from this thread's
    // buffer: an answer the socket takes whole costs no operation, no completion and no buffer of
    // the connection's. What the socket does not take stays in the output for async_flush.
    // Returns the bytes taken: all of them, or 0 when the data must go through async_write_some
    // (larger, output still pending, or the session wants the peer's bytes first).
    std::size_t write_now(boost::asio::const_buffer data, boost::system::error_code& ec)
    {
        ec = {};
        if (data.size() == 0 || data.size() > kBatch || !m_engine.output().empty())
            return 0;
        thread_local std::string records;
        std::size_t done = 0;
        const TlsEngine::Want want = m_engine.writeTo(records, data.data(), data.size(), done);
        if (want == TlsEngine::Want::Closed || want == TlsEngine::Want::Failed) {
            ec = m_engine.error();
            return 0;
        }
        const std::size_t sent = sendWithoutWaiting(m_next.native_handle(), records.data(), records.size(), ec);
        if (ec)
            return 0;
        if (sent < records.size())
            m_engine.keepOutput(records.data() + sent, records.size() - sent);
        return done;
    }
    bool has_pending_output() const { return !m_engine.output().empty(); }
    // Sends what write_now left in the output.
    template <class Handler> auto async_flush(Handler&& handler)
    {
        return run<true>([](TlsEngine&, std::size_t& done) {
            done = 0;
            return TlsEngine::Want::Nothing;
        }, std::forward<Handler>(handler));
    }

private:
    // What a connection waiting for its next request reads at first, into a buffer of its own: small,
    // since it is held for as long as the client stays idle. The rest of a message is read into the
    // thread's buffer, a record or more at once.
    static constexpr std::size_t kIdleRead = 512;
    static constexpr std::size_t kBusyRead = 17 * 1024;
    // The most plain text one write encrypts and sends (four records).
    static constexpr std::size_t kBatch = 64 * 1024;

    // The most plain text one record carries.
    static constexpr std::size_t kRecord = 16 * 1024;

    struct Pieces {
        std::array<boost::asio::const_buffer, 8> at;
        std::size_t count = 0;
        std::size_t total = 0;
    };

    static TlsEngine::Want writePieces(TlsEngine& e, const Pieces& pieces, std::size_t& done)
    {
        done = 0;
        // The records of all pieces go into one output, grown once rather than copied along.
        e.reserveOutput(pieces.total + pieces.count * 64);
        std::size_t i = 0, offset = 0;  // the next byte: piece i, offset bytes in
        const auto advance = [&](std::size_t n) {
            done += n;
            for (offset += n; i < pieces.count && offset >= pieces.at[i].size(); ++i)
                offset -= pieces.at[i].size();
        };
        while (i < pieces.count) {
            const char* from = static_cast<const char*>(pieces.at[i].data()) + offset;
            const std::size_t left = pieces.at[i].size() - offset;
            std::size_t n = 0;
            TlsEngine::Want want;
            if (left < kRecord && i + 1 < pieces.count) {
                char record[kRecord];
                std::size_t filled = 0;
                for (std::size_t j = i, at = offset; j < pieces.count && filled < kRecord; ++j, at = 0) {
                    const std::size_t take = std::min(pieces.at[j].size() - at, kRecord - filled);
                    std::memcpy(record + filled, static_cast<const char*>(pieces.at[j].data()) + at, take);
                    filled += take;
                }
                want = e.write(record, filled, n);
            } else {
                want = e.write(from, left, n);
            }
            advance(n);
            if (want != TlsEngine::Want::Nothing)
                return done > 0 && want == TlsEngine::Want::Input ? TlsEngine::Want::Nothing : want;
        }
        return TlsEngine::Want::Nothing;
    }

    // As the library's own TLS stream does, a step reads into or writes from the first buffer
    // that is not empty; the callers loop for the rest.
    template <class Buffer, class Buffers> static Buffer first(const Buffers& buffers)
    {
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const Buffer b(*it);
            if (b.size() > 0)
                return b;
        }
        return Buffer();
    }

    // One engine step repeated until it is done: output goes out before more input is awaited.
    // Sized: the handler takes the byte count beside the error (reads and writes; not the handshake).
    template <class Step, bool Sized> struct Operation {
        TlsStream& stream;
        Step step;
        bool empty;
        enum { Starting, Stepping, Sent, Received, ReceivedIdle, Finishing } state = Starting;
        std::size_t done = 0;
        TlsEngine::Want want = TlsEngine::Want::Nothing;
        bool waited = false;    // an operation was started: the handler no longer runs within the call
        bool underway = false;  // bytes of the message came: the rest is most likely there already

        boost::system::error_code failure = {};  // told by Finishing

        // A failure met without waiting is told after the call, as any completion.
        template <class Self> void finishLater(Self& self, boost::system::error_code ec)
        {
            if (waited)
                return finish(self, ec, 0);
            failure = ec;
            done = 0;
            state = Finishing;
            later(stream, std::move(self));
        }

        template <class Self> static void finish(Self& self, boost::system::error_code ec, std::size_t n)
        {
            if constexpr (Sized)
                self.complete(ec, n);
            else
                self.complete(ec);
        }

        template <class Self> void operator()(Self& self, boost::system::error_code ec = {}, std::size_t n = 0)
        {
            TlsEngine& e = stream.m_engine;
            switch (state) {
            case Starting:
                if (empty) {
                    // Nothing to read or write completes at once, never within the call.
                    state = Finishing;
                    return later(stream, std::move(self));
                }
                [[fallthrough]];
            case Stepping:
                want = step(e, done);
                e.keepLentInput();
                if (!e.output().empty()) {
                    state = Sent;
                    waited = true;
                    return boost::asio::async_write(stream.m_next, boost::asio::buffer(e.output()), std::move(self));
                }
                break;
            case Sent:
                e.outputSent();
                if (ec)
                    return finish(self, ec, 0);
                underway = false;  // what the peer says to it comes later
                break;
            case Received:
                e.inputReceived(n);
                if (ec)
                    return finish(self, ec, 0);
                state = Stepping;
                underway = true;
                return (*this)(self);
            case ReceivedIdle:
                if (ec)
                    return finish(self, ec, 0);
                e.lendInput(stream.m_idleRead.data(), n);
                state = Stepping;
                underway = true;
                return (*this)(self);
            case Finishing:
                return finish(self, failure, done);
            }
            switch (want) {
            case TlsEngine::Want::Nothing:
                if (!waited) {
                    // Done from what was already decrypted: the handler still runs later.
                    state = Finishing;
                    return later(stream, std::move(self));
                }
                return finish(self, boost::system::error_code(), done);
            case TlsEngine::Want::Input:
                if (e.hasInput() || underway) {
                    // The rest of a message is read at once into the thread's buffer; only when
                    // it has not come yet is it waited for, a record at a time, in the queue.
                    char* into = readBuffer();
                    const ssize_t got = ::recv(stream.m_next.native_handle(), into, kBusyRead, MSG_DONTWAIT);
                    if (got > 0) {
                        e.lendInput(into, static_cast<std::size_t>(got));
                        state = Stepping;
                        return (*this)(self);
                    }
                    if (got == 0)
                        return finishLater(self, boost::asio::error::eof);
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                        return finishLater(self, boost::system::error_code(errno, boost::system::system_category()));
                    state = Received;
                    waited = true;
                    return stream.m_next.async_read_some(boost::asio::buffer(e.inputSpace(kBusyRead), kBusyRead), std::move(self));
                }
                state = ReceivedIdle;
                waited = true;
                return stream.m_next.async_read_some(boost::asio::buffer(stream.m_idleRead), std::move(self));
            case TlsEngine::Want::Closed:
            case TlsEngine::Want::Failed:
                return finish(self, e.error(), 0);
            }
        }
    };

    // Runs the operation's next step after the current handler, on the same thread: the step
    // continues the connection's work, and a plain post would wake another thread to take it
    // (a thread switch and a cold cache for every read served from what was already decrypted).
    template <class Self> static void later(TlsStream& stream, Self&& self)
    {
        namespace execution = boost::asio::execution;
        execution::execute(boost::asio::prefer(boost::asio::require(stream.m_next.get_executor(), execution::blocking.never),
                                               execution::relationship.continuation),
                           [self = std::forward<Self>(self)]() mutable { self(); });
    }

    template <bool Sized, class Step, class Handler> auto run(Step step, Handler&& handler, bool empty = false)
    {
        using Signature = std::conditional_t<Sized, void(boost::system::error_code, std::size_t), void(boost::system::error_code)>;
        return boost::asio::async_compose<Handler, Signature>(Operation<Step, Sized>{*this, std::move(step), empty}, handler, m_next);
    }

    // The thread's buffer for the rest of a message: lent to the engine for one step at a time.
    static char* readBuffer()
    {
        thread_local std::array<char, kBusyRead> buffer;
        return buffer.data();
    }

    next_layer_type m_next;
    TlsEngine m_engine;
    std::array<char, kIdleRead> m_idleRead;
};

} // namespace remoting
