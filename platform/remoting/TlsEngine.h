#pragma once
// The server side of one TLS connection without a socket: OpenSSL reads the peer's bytes from an
// input queue and writes its own into an output queue, and both queues give their memory back as
// soon as they are empty. A connection that waits for its client's next request then holds no
// record buffers at all (OpenSSL's own are released too), which is what lets a server keep
// thousands of idle keep-alive clients.
#include <openssl/ssl.h>

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string>

namespace remoting {

class TlsEngine {
public:
    explicit TlsEngine(SSL_CTX* context);
    ~TlsEngine();
    TlsEngine(const TlsEngine&) = delete;
    TlsEngine& operator=(const TlsEngine&) = delete;

    // What a step needs before it can go on.
    enum class Want {
        Nothing,  // done: the result stands
        Input,    // more bytes of the peer
        Closed,   // the peer ended the session
        Failed    // see error()
    };

    Want handshake();
    // Decrypted bytes into data, as many as were received up to size; `done` tells how many (more
    // than 0 once Nothing is answered).
    Want read(void* data, std::size_t size, std::size_t& done);
    // Encrypts up to size bytes, as many records as they need; `done` tells how many were taken.
    Want write(const void* data, std::size_t size, std::size_t& done);
    // The same into `into` (emptied first) instead of the output, which must be empty: the caller
    // sends the records at once from a buffer of its own, which the output would not keep.
    Want writeTo(std::string& into, const void* data, std::size_t size, std::size_t& done);
    // What the caller could not send of `into`: it becomes the output, to be sent before anything else.
    void keepOutput(const char* data, std::size_t size);
    // Room in the output for the records of plainBytes more, made once for writes that follow.
    void reserveOutput(std::size_t plainBytes);

    // Bytes for the peer, produced by the last steps; sent, they are dropped with their memory.
    const std::string& output() const { return m_out; }
    void outputSent();

    // Room for up to `size` bytes of the peer at the end of the input queue; `received` says how
    // many arrived.
    char* inputSpace(std::size_t size);
    void inputReceived(std::size_t received);
    // Bytes of the peer in a buffer the caller owns, taken after the queue's: the next steps read
    // them without a copy, and keepLentInput() copies what they left into the queue before the
    // buffer is used again.
    void lendInput(const char* data, std::size_t size);
    void keepLentInput();
    bool hasInput() const { return m_inRead < m_in.size() || m_lentRead < m_lentSize; }

    boost::system::error_code error() const { return m_error; }

private:
    Want outcome(int ok);
    friend struct TlsEngineBio;

    SSL* m_ssl = nullptr;
    std::string m_in;
    std::size_t m_inRead = 0;
    std::size_t m_inSpaceAt = 0;
    const char* m_lent = nullptr;
    std::size_t m_lentSize = 0;
    std::size_t m_lentRead = 0;
    std::string m_out;
    boost::system::error_code m_error;
    Want m_ended = Want::Nothing;  // the session's end or failure, seen after data still to be given
};

} // namespace remoting
