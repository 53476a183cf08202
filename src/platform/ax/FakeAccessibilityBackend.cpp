#include "FakeAccessibilityBackend.h"

#include "Clock.h"
#include "FakeAccessibilityTree.h"
#include "FakeNodeAnswers.h"
#include "Json.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace sayloft {

namespace {

using fakeax::Node;
using fakeax::NodeAnswers;
using fakeax::Scripted;

// Uses up one scripted failure of this exact request.
std::optional<AXError> takeFailure(Node& node, std::string_view request)
{
    // A remaining count of 0 means the failure is spent. A negative count is never decreased, so
    // it fails every time, while fail(..., 2) fails twice and then lets the request through.
    const auto failure = node.failures.find(request);
    if (failure == node.failures.end() || failure->second.remaining == 0) {
        return std::nullopt;
    }
    if (failure->second.remaining > 0) {
        --failure->second.remaining;
    }
    return failure->second.error;
}

} // namespace

FakeAccessibilityBackend::FakeAccessibilityBackend(ManualClock& clock)
    : m_clock(clock)
    , m_tree(std::make_unique<fakeax::Tree>())
{
}

FakeAccessibilityBackend::~FakeAccessibilityBackend() = default;

std::optional<std::string> FakeAccessibilityBackend::loadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "ax fixture: cannot open " + path.string();
    }
    std::ostringstream text;
    text << file.rdbuf();
    return loadJson(text.str());
}

std::optional<std::string> FakeAccessibilityBackend::loadJson(std::string_view text)
{
    // Fixtures are the tests' own trees, nested two levels per element; walks are tested on chains
    // of hundreds of elements.
    constexpr int kFixtureDepth = 4096;
    const auto root = Json::parse(text, kFixtureDepth);
    if (!root) {
        return std::string("ax fixture: not valid JSON");
    }
    // Only loading into the tree holds the lock; reading and parsing the text happen before it is
    // taken.
    std::lock_guard lock(m_mutex);
    return fakeax::loadFixture(*m_tree, *root);
}

AXElement FakeAccessibilityBackend::element(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_tree->byId.find(id);
    // Index 0 becomes handle 1, so an unknown id gives the null element.
    return it == m_tree->byId.end() ? AXElement() : AXElement(this, it->second + 1);
}

std::string FakeAccessibilityBackend::idOf(const AXElement& element) const
{
    std::lock_guard lock(m_mutex);
    // Handles run from 1 to the node count. A handle from another back end, a null handle or one
    // past the end gives an empty id.
    if (element.backend() != this || element.isNull() || element.node() > m_tree->nodes.size()) {
        return {};
    }
    return m_tree->nodes[element.node() - 1].id;
}

void FakeAccessibilityBackend::fail(std::string_view id, const std::string& request, AXError error, int times)
{
    std::lock_guard lock(m_mutex);
    // An unknown id is ignored.
    if (auto* node = m_tree->find(id)) {
        node->failures[request] = Scripted { error, times };
    }
}

void FakeAccessibilityBackend::delay(std::string_view id, const std::string& request, double seconds)
{
    std::lock_guard lock(m_mutex);
    if (auto* node = m_tree->find(id)) {
        node->delays[request] = seconds;
    }
}

void FakeAccessibilityBackend::onRequest(std::string_view id, const std::string& request, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    // Hooks are keyed by "id request", so registering again for the same pair replaces the earlier
    // hook. runHook removes a hook when it runs it.
    m_hooks[std::string(id) + " " + request] = std::move(action);
}

void FakeAccessibilityBackend::terminate(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    m_tree->terminated.insert(pid);
}

void FakeAccessibilityBackend::detach(std::string_view id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_tree->byId.find(id);
    if (it == m_tree->byId.end()) {
        return;
    }
    // The node leaves its parent's children but stays in nodes and byId, so existing handles and
    // lookups by id still reach it.
    auto& node = m_tree->nodes[it->second];
    if (!node.parent) {
        return;
    }
    auto& siblings = m_tree->nodes[*node.parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), it->second), siblings.end());
    node.parent.reset();
}

std::vector<std::string> FakeAccessibilityBackend::calls() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& call : m_calls) {
        out.push_back(call.node + " " + call.request);
    }
    return out;
}

std::vector<FakeAccessibilityBackend::Call> FakeAccessibilityBackend::callRecords() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeAccessibilityBackend::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

double FakeAccessibilityBackend::messagingTimeout(std::string_view id) const
{
    std::lock_guard lock(m_mutex);
    const auto* node = m_tree->find(id);
    return node ? node->timeout : 0;
}

std::optional<AXValue> FakeAccessibilityBackend::valueSet(std::string_view id, std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    const auto* node = m_tree->find(id);
    if (!node) {
        return std::nullopt;
    }
    const auto it = node->setValues.find(name);
    return it == node->setValues.end() ? std::nullopt : std::optional<AXValue>(it->second);
}

void FakeAccessibilityBackend::setFocusedApplication(std::optional<std::int32_t> pid)
{
    std::lock_guard lock(m_mutex);
    m_focusedApplication = pid;
}

// Logged under the name "desktop"; gives NoValue until a pid has been set.
AXResult<std::int32_t> FakeAccessibilityBackend::focusedApplicationPid()
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ "desktop", "focusedApplicationPid", QThread::currentThread() });
    if (!m_focusedApplication) {
        return AXError::NoValue;
    }
    return *m_focusedApplication;
}

// An unknown pid gets a ghost application node named "app<pid>", which is its own application.
// begin makes a ghost fail every request with CannotComplete after any delays. A second call for
// the same pid returns the same node.
AXElement FakeAccessibilityBackend::applicationElement(std::int32_t pid)
{
    std::lock_guard lock(m_mutex);
    auto it = m_tree->apps.find(pid);
    if (it == m_tree->apps.end()) {
        Node ghost;
        ghost.id = "app" + std::to_string(pid);
        ghost.pid = pid;
        ghost.ghost = true;
        // nodes.size() is the index the ghost will take once it is pushed, so the app, apps and
        // byId entries must be written before push_back.
        ghost.app = m_tree->nodes.size();
        it = m_tree->apps.emplace(pid, m_tree->nodes.size()).first;
        m_tree->byId.emplace(ghost.id, m_tree->nodes.size());
        m_tree->nodes.push_back(std::move(ghost));
    }
    return AXElement(this, it->second + 1);
}

// The caller holds the mutex. A terminated pid fails without any wait. A delay scripted for the
// request wins over one scripted for "*", and a delay longer than the time-out waits only the
// time-out before failing: with no time-out set the default applies, and a delay of 3 s against a
// time-out of 2 s moves the clock by 2 and gives CannotComplete. A failure scripted for the
// request is used before one for "*", so one call uses up at most one of them.
std::optional<AXError> FakeAccessibilityBackend::begin(
    std::size_t index, const std::string& request, const std::string& logText)
{
    auto& node = m_tree->nodes[index];
    m_calls.push_back(Call { node.id, logText, QThread::currentThread() });
    if (m_tree->terminated.contains(node.pid)) {
        return AXError::InvalidElement;
    }
    auto delay = node.delays.find(request);
    if (delay == node.delays.end()) {
        delay = node.delays.find("*");
    }
    if (delay != node.delays.end() && delay->second > 0) {
        const double timeout = node.timeout > 0 ? node.timeout : kDefaultMessagingTimeout;
        if (delay->second > timeout) {
            wait(timeout);
            return AXError::CannotComplete;
        }
        wait(delay->second);
    }
    if (node.ghost) {
        return AXError::CannotComplete;
    }
    if (auto error = takeFailure(node, request)) {
        return *error;
    }
    return takeFailure(node, "*");
}

// Within a batch on this thread only the largest wait is kept. Delays of 1, 2 and 0.5 s move the
// clock by 2 s once the batch ends, as if the requests had been asked in parallel.
void FakeAccessibilityBackend::wait(double seconds)
{
    const auto batch = m_batchWaits.find(QThread::currentThread());
    if (batch == m_batchWaits.end()) {
        m_clock.advance(seconds);
    } else {
        batch->second = std::max(batch->second, seconds);
    }
}

namespace {

std::optional<std::size_t> indexOf(const fakeax::Tree& tree, AXNodeId node)
{
    if (node == 0 || node > tree.nodes.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(node - 1);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names) {
        // Gives "a,b" for ["a", "b"], and "" for an empty list.
        out += (out.empty() ? "" : ",") + name;
    }
    return out;
}

} // namespace

template <typename Result, typename Answer>
Result FakeAccessibilityBackend::respond(
    AXNodeId node, const std::string& request, const std::string& logText, Answer answer)
{
    // The hook runs before the lock is taken, so it may call back into this back end, for example
    // to detach or terminate.
    runHook(node, request);
    std::lock_guard lock(m_mutex);
    const auto index = indexOf(*m_tree, node);
    if (!index) {
        return AXError::InvalidElement;
    }
    if (auto error = begin(*index, request, logText)) {
        return *error;
    }
    return answer(NodeAnswers(this, *m_tree, *index), m_tree->nodes[*index]);
}

void FakeAccessibilityBackend::runHook(AXNodeId node, const std::string& request)
{
    // The hook is moved out and erased under the lock, then called after the lock is released, so
    // it runs at most once.
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        if (m_hooks.empty()) {
            return;
        }
        const auto index = indexOf(*m_tree, node);
        if (!index) {
            return;
        }
        const auto found = m_hooks.find(m_tree->nodes[*index].id + " " + request);
        if (found == m_hooks.end()) {
            return;
        }
        hook = std::move(found->second);
        m_hooks.erase(found);
    }
    hook();
}

AXResult<AXValue> FakeAccessibilityBackend::attribute(AXNodeId node, std::string_view name)
{
    const std::string request(name);
    return respond<AXResult<AXValue>>(
        node, request, request, [&](const NodeAnswers& answers, Node&) { return answers.attribute(name); });
}

AXResult<std::vector<AXResult<AXValue>>> FakeAccessibilityBackend::attributes(
    AXNodeId node, const std::vector<std::string>& names)
{
    using Result = AXResult<std::vector<AXResult<AXValue>>>;
    // begin sees only the request name "attributes", so a failure scripted for "attributes" or "*"
    // fails the whole call, while one scripted for a single name fails just that entry.
    return respond<Result>(node, "attributes", "attributes " + joined(names), [&](const NodeAnswers& answers, Node& n) {
        std::vector<AXResult<AXValue>> out;
        for (const auto& name : names) {
            // A scripted failure of one attribute takes its place in the answer.
            if (auto error = takeFailure(n, name)) {
                out.emplace_back(*error);
            } else {
                out.push_back(answers.attribute(name));
            }
        }
        return Result(std::move(out));
    });
}

std::vector<AXResult<std::vector<AXResult<AXValue>>>> FakeAccessibilityBackend::attributesOfEach(
    const std::vector<AXNodeId>& nodes, const std::vector<std::string>& names)
{
    {
        std::lock_guard lock(m_mutex);
        // Marks this thread as being in a batch, so that wait gathers delays instead of moving the
        // clock.
        m_batchWaits[QThread::currentThread()] = 0;
    }
    auto out = AccessibilityBackend::attributesOfEach(nodes, names);
    std::lock_guard lock(m_mutex);
    const auto batch = m_batchWaits.find(QThread::currentThread());
    // Moves the clock once, by the longest delay any request of the batch met, then leaves batch
    // mode.
    m_clock.advance(batch->second);
    m_batchWaits.erase(batch);
    return out;
}

AXResult<std::vector<std::string>> FakeAccessibilityBackend::attributeNames(AXNodeId node)
{
    return respond<AXResult<std::vector<std::string>>>(node, "attributeNames", "attributeNames",
        [](const NodeAnswers& answers, Node&) { return answers.attributeNames(); });
}

AXResult<std::vector<std::string>> FakeAccessibilityBackend::parameterizedAttributeNames(AXNodeId node)
{
    return respond<AXResult<std::vector<std::string>>>(node, "parameterizedAttributeNames",
        "parameterizedAttributeNames", [](const NodeAnswers& answers, Node&) { return answers.parameterizedNames(); });
}

AXResult<AXValue> FakeAccessibilityBackend::parameterizedAttribute(
    AXNodeId node, std::string_view name, const AXValue& parameter)
{
    const std::string request(name);
    return respond<AXResult<AXValue>>(node, request, request,
        [&](const NodeAnswers& answers, Node&) { return answers.parameterized(name, parameter); });
}

AXError FakeAccessibilityBackend::setAttribute(AXNodeId node, std::string_view name, const AXValue& value)
{
    const auto request = "set " + std::string(name);
    return respond<AXError>(node, request, request, [&](const NodeAnswers&, Node& n) {
        // Keeps the last value set for each name; valueSet reads it back.
        n.setValues.insert_or_assign(std::string(name), value);
        return AXError::Success;
    });
}

AXError FakeAccessibilityBackend::performAction(AXNodeId node, std::string_view action)
{
    const auto request = "action " + std::string(action);
    return respond<AXError>(node, request, request, [&](const NodeAnswers&, Node& n) {
        // AXScrollToVisible only records the action and marks the node shown. Page scrolls need
        // n.scrolls, which must name a loaded node.
        if (action == "AXScrollToVisible") {
            n.actions.emplace_back(action);
            n.shown = true;
            return AXError::Success;
        }
        const bool down = action == "AXScrollDownByPage";
        if (!n.scrolls || (!down && action != "AXScrollUpByPage")) {
            return AXError::NotImplemented;
        }
        n.actions.emplace_back(action);
        auto& scrolled = m_tree->nodes[m_tree->byId.at(*n.scrolls)];
        const auto last = scrolled.scrolledChildren.size();
        // The page count stays between 0 and the number of scrolled children: with 3 children,
        // scrolling down at 3 stays at 3, and scrolling up at 0 stays at 0.
        scrolled.scrolledPages = down ? std::min(scrolled.scrolledPages + 1, last)
                                      : (scrolled.scrolledPages > 0 ? scrolled.scrolledPages - 1 : 0);
        return AXError::Success;
    });
}

AXError FakeAccessibilityBackend::scrollToPoint(AXNodeId node, ScreenPoint topLeft)
{
    // Coordinates are rounded, so (10.6, 4.2) is logged and recorded as "scrollToPoint 11,4".
    const std::string logged
        = "scrollToPoint " + std::to_string(std::lround(topLeft.x)) + "," + std::to_string(std::lround(topLeft.y));
    return respond<AXError>(node, "scrollToPoint", logged, [&](const NodeAnswers&, Node& n) {
        n.actions.push_back(logged);
        return AXError::Success;
    });
}

AXResult<AXElement> FakeAccessibilityBackend::elementAtPosition(AXNodeId node, ScreenPoint point)
{
    return respond<AXResult<AXElement>>(
        node, "elementAtPosition", "elementAtPosition", [&](const NodeAnswers&, Node& n) -> AXResult<AXElement> {
            // The search starts from the node's application, not from the node itself, and the
            // hit's index becomes a handle by adding 1.
            const auto hit = fakeax::deepestAt(*m_tree, n.app, point);
            if (!hit) {
                return AXError::NoValue;
            }
            return AXElement(this, *hit + 1);
        });
}

AXResult<std::int32_t> FakeAccessibilityBackend::pid(AXNodeId node)
{
    // Asked of the handle, not of the application: neither delays nor a quit application affect it.
    std::lock_guard lock(m_mutex);
    const auto index = indexOf(*m_tree, node);
    if (!index) {
        return AXError::InvalidElement;
    }
    auto& n = m_tree->nodes[*index];
    // Still logged, and a failure scripted for "pid" applies, but begin is not called, so failures
    // scripted for "*" do not apply here.
    m_calls.push_back(Call { n.id, "pid", QThread::currentThread() });
    if (auto error = takeFailure(n, "pid")) {
        return *error;
    }
    return n.pid;
}

void FakeAccessibilityBackend::setMessagingTimeout(AXNodeId node, double seconds)
{
    std::lock_guard lock(m_mutex);
    if (node == 0 || node > m_tree->nodes.size()) {
        return;
    }
    // A zero or negative time-out is stored as 0, which begin reads as kDefaultMessagingTimeout. A
    // handle out of range is ignored.
    m_tree->nodes[node - 1].timeout = seconds > 0 ? seconds : 0;
}

void FakeAccessibilityBackend::setShownApplications(std::vector<std::int32_t> pids)
{
    std::lock_guard lock(m_mutex);
    m_shownApplications = std::move(pids);
}

AXResult<std::vector<std::int32_t>> FakeAccessibilityBackend::shownApplicationPids()
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ "desktop", "shownApplicationPids", QThread::currentThread() });
    // Logged under the name "desktop"; never fails, and gives an empty list until pids have been
    // set.
    return m_shownApplications;
}

} // namespace sayloft
