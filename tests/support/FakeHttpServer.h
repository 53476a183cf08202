#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sayloft::test {

// One request as the fake server received it.
struct FakeRequest
{
    std::string method;
    std::string path; // as sent, still percent-encoded, without the query
    std::vector<std::pair<std::string, std::string>> query; // decoded, in the order sent
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case, sorted by name
    std::string body;

    // The first value of a header (any case), absent when it was not sent.
    std::optional<std::string> header(std::string_view name) const;
};

// What the fake server answers on one route.
struct FakeReply
{
    struct Piece
    {
        std::string bytes;
        std::chrono::milliseconds delay { 0 }; // waited before the piece is sent
    };
    enum class Ending {
        Complete, // the pieces are the whole body
        Dropped, // the connection closes after the pieces, short of the announced length
        Stalled, // after the pieces nothing more comes until the server stops
    };

    static constexpr const char* kJson = "application/json; charset=utf-8"; // sent as it is
    static constexpr const char* kCompressedJson = "application/json"; // compressed when the client accepts it

    int status = 200;
    std::string contentType = kJson;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<Piece> pieces;
    Ending ending = Ending::Complete;
    bool answers = true; // false: the request is held without any answer until the server stops
    // The answer waits until the server has received this many requests in all, so that requests
    // sent together are all in before the first answer can make the client give up the others.
    std::size_t awaitsRequests = 0;

    static FakeReply text(int status, std::string body, std::string contentType = kJson);
    // A JSON reply read from tests/fixtures/server/<name>.
    static FakeReply fixture(int status, const std::string& name);
    static FakeReply redirect(const std::string& location, int status = 302);
    static FakeReply silent();
};

// A small HTTP/1.1 server for tests of the web clients. It listens on 127.0.0.1 only, on a port the
// system picks, answers from scripted replies in threads of its own, and records every request.
// Unscripted routes get 404 with an empty body. Each hold or delay is bounded and ends at once when
// the server stops; the destructor stops it.
class FakeHttpServer
{
public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    // The reply for every later request with this method and (percent-encoded) path.
    void route(const std::string& method, const std::string& path, FakeReply reply);

    std::vector<FakeRequest> requests() const;

    void stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace sayloft::test
