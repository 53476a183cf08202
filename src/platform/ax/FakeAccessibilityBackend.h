#pragma once

#include "AccessibilityBackend.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QThread;

namespace sayloft {

class ManualClock;
namespace fakeax {
struct Tree;
}

// Test double: in-memory applications loaded from JSON fixtures (the format is described in
// tests/fixtures/ax/README.md). Answers roles, frames, values, children and parents, and computes
// the parameterised text answers from each text and its character grid. Tests script failures and
// delays per element and request; a delay moves the ManualClock instead of sleeping, and a delay
// longer than the element's messaging time-out moves it by the time-out and answers
// CannotComplete. The elements of one attributesOfEach() are logged one by one, as attributes()
// logs them, but they are asked together: the clock moves once, by the longest of their delays.
// Every request is logged with the thread that made it. Safe to use from any thread.
class FakeAccessibilityBackend final : public AccessibilityBackend
{
public:
    // A scripted failure that never runs out.
    static constexpr int kAlways = -1;

    struct Call
    {
        std::string node; // the element's id
        std::string request; // as in calls()
        QThread* thread = nullptr; // the thread that made the request
        bool operator==(const Call&) const = default;
    };

    explicit FakeAccessibilityBackend(ManualClock& clock);
    ~FakeAccessibilityBackend() override;

    // Adds the applications of a fixture. Gives an error text, and adds nothing, when the fixture
    // is malformed, refers to unknown ids, or repeats an id or a process id already loaded.
    std::optional<std::string> loadFile(const std::filesystem::path& path);
    std::optional<std::string> loadJson(std::string_view json);

    // The element with this id (a fixture's "id", or the id given to it, see the README); a null
    // handle for an unknown id.
    AXElement element(std::string_view id);
    // The id of an element of this backend; empty for any other handle.
    std::string idOf(const AXElement& element) const;

    // Requests are named as in the call log: an attribute or parameterised attribute name
    // ("AXValue"), "attributes", "attributeNames", "parameterizedAttributeNames",
    // "elementAtPosition", "pid", "set <name>"; "*" stands for every request to the element.
    // Makes the next `times` such requests (or all) fail with `error`.
    void fail(std::string_view id, const std::string& request, AXError error, int times = kAlways);
    // Makes each such request take this long.
    void delay(std::string_view id, const std::string& request, double seconds);
    // The application that focusedApplicationPid() names; nothing (the default) answers NoValue.
    void setFocusedApplication(std::optional<std::int32_t> pid);
    // The application quits: every request to its elements answers InvalidElement.
    void terminate(std::int32_t pid);
    // The element leaves the tree, as a browser drops the last page's document: its parent no
    // longer lists it, so no hit test or walk meets it again; a handle to it still answers.
    void detach(std::string_view id);
    // Runs `action` once, on the requesting thread and before the request is answered, when the
    // element next gets that request (named as for fail(), "*" excepted): lets a test act in the
    // middle of a walk, or hold it there. No lock of the backend is held while it runs.
    void onRequest(std::string_view id, const std::string& request, std::function<void()> action);

    // Each request as "<id> <request>"; a multiple-attribute request reads
    // "<id> attributes AXRole,AXSubrole".
    std::vector<std::string> calls() const;
    std::vector<Call> callRecords() const;
    void clearCalls();
    // The messaging time-out set on an element, or 0 when none was set.
    double messagingTimeout(std::string_view id) const;
    // The last value set on an element's attribute.
    std::optional<AXValue> valueSet(std::string_view id, std::string_view name) const;

    AXElement applicationElement(std::int32_t pid) override;
    // Logged as "desktop focusedApplicationPid".
    AXResult<std::int32_t> focusedApplicationPid() override;
    AXResult<AXValue> attribute(AXNodeId node, std::string_view name) override;
    AXResult<std::vector<AXResult<AXValue>>> attributes(AXNodeId node, const std::vector<std::string>& names) override;
    std::vector<AXResult<std::vector<AXResult<AXValue>>>> attributesOfEach(
        const std::vector<AXNodeId>& nodes, const std::vector<std::string>& names) override;
    AXResult<std::vector<std::string>> attributeNames(AXNodeId node) override;
    AXResult<std::vector<std::string>> parameterizedAttributeNames(AXNodeId node) override;
    AXResult<AXValue> parameterizedAttribute(AXNodeId node, std::string_view name, const AXValue& parameter) override;
    AXError setAttribute(AXNodeId node, std::string_view name, const AXValue& value) override;
    // "AXScrollDownByPage" and "AXScrollUpByPage" on a node that "scrolls" another move that one's
    // children a page on or back ("scrolledChildren"); logged as "action <name>".
    // "AXScrollToVisible" shows a node: one "hiddenUntilShown" lists its children from then on.
    AXError performAction(AXNodeId node, std::string_view action) override;
    // Logged as "scrollToPoint x,y" (whole points); scripted failures and delays as "scrollToPoint".
    AXError scrollToPoint(AXNodeId node, ScreenPoint topLeft) override;
    AXResult<AXElement> elementAtPosition(AXNodeId node, ScreenPoint point) override;
    AXResult<std::int32_t> pid(AXNodeId node) override;
    void setMessagingTimeout(AXNodeId node, double seconds) override;

    // The applications that shownApplicationPids() names, in order; none (the default) answers an
    // empty list.
    void setShownApplications(std::vector<std::int32_t> pids);
    // Logged as "desktop shownApplicationPids".
    AXResult<std::vector<std::int32_t>> shownApplicationPids() override;

private:
    // Logs a request, then plays its scripted delay and failure; an error stands in for the answer.
    std::optional<AXError> begin(std::size_t index, const std::string& request, const std::string& logText);
    // Moves the clock by a request's delay, or, inside an attributesOfEach() of this thread, keeps
    // the longest delay for the end of it. Called with the mutex held.
    void wait(double seconds);
    // Takes and runs the hook of a request, if one is set.
    void runHook(AXNodeId node, const std::string& request);
    // Locks, finds the node, begins the request and asks `answer` for the rest.
    template <typename Result, typename Answer>
    Result respond(AXNodeId node, const std::string& request, const std::string& logText, Answer answer);

    ManualClock& m_clock;
    mutable std::mutex m_mutex;
    std::unique_ptr<fakeax::Tree> m_tree;
    std::vector<Call> m_calls;
    std::optional<std::int32_t> m_focusedApplication;
    std::map<QThread*, double> m_batchWaits; // the threads inside attributesOfEach(), and their longest delay
    std::map<std::string, std::function<void()>> m_hooks; // by "<id> <request>"
    std::vector<std::int32_t> m_shownApplications;
};

} // namespace sayloft
