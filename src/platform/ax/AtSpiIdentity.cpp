#include "AtSpiIdentity.h"

#include "AtSpiNodes.h"
#include "AtSpiRequests.h"

#include <map>

namespace sayloft::atspi {

std::uint32_t interfaceBits(const QStringList& names)
{
    std::uint32_t bits = 0;
    for (const auto& name : names) {
        if (name == QLatin1String("org.a11y.atspi.Component")) {
            bits |= IComponent;
        } else if (name == QLatin1String("org.a11y.atspi.Text")) {
            bits |= IText;
        } else if (name == QLatin1String("org.a11y.atspi.Hypertext")) {
            bits |= IHypertext;
        } else if (name == QLatin1String("org.a11y.atspi.Table")) {
            bits |= ITable;
        } else if (name == QLatin1String("org.a11y.atspi.Document")) {
            bits |= IDocument;
        } else if (name == QLatin1String("org.a11y.atspi.Value")) {
            bits |= IValue;
        } else if (name == QLatin1String("org.a11y.atspi.Application")) {
            bits |= IApplication;
        }
    }
    return bits;
}

void Backend::ensureIdentities(const std::vector<AXNodeId>& wanted, int timeout)
{
    std::vector<std::pair<AXNodeId, int>> each;
    each.reserve(wanted.size());
    for (const auto id : wanted) {
        each.emplace_back(id, timeout);
    }
    ensureIdentities(each);
}

void Backend::ensureIdentitiesOfEach(const std::vector<AXNodeId>& wanted)
{
    std::vector<std::pair<AXNodeId, int>> each;
    each.reserve(wanted.size());
    for (const auto id : wanted) {
        each.emplace_back(id, timeoutMs(id));
    }
    ensureIdentities(each);
}

void Backend::ensureIdentities(const std::vector<std::pair<AXNodeId, int>>& wanted)
{
    struct Missing
    {
        AXNodeId id;
        AtSpiRef ref;
        int timeout;
    };
    std::vector<Missing> missing;
    std::map<QString, int> unknownUnits; // each application's toolkit asked with its first object's time-out
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, timeout] : wanted) {
            const auto* found = nodes.find(id);
            if (!found) {
                continue;
            }
            const auto& n = *found;
            if (n.kind == Kind::Object && !n.identity) {
                missing.push_back({ id, n.ref, timeout });
                if (!apps.value(n.ref.bus).unit) {
                    unknownUnits.emplace(n.ref.bus, timeout);
                }
            }
        }
    }
    if (missing.empty()) {
        return;
    }
    std::vector<QDBusMessage> asks;
    std::vector<int> timeouts;
    for (const auto& object : missing) {
        asks.push_back(AtSpiMessage::method(object.ref, "org.a11y.atspi.Accessible", "GetRole"));
        asks.push_back(AtSpiMessage::method(object.ref, "org.a11y.atspi.Accessible", "GetInterfaces"));
        timeouts.insert(timeouts.end(), 2, object.timeout);
    }
    for (const auto& [busName, timeout] : unknownUnits) {
        for (auto& ask : toolkitMessages(busName)) {
            asks.push_back(std::move(ask));
            timeouts.push_back(timeout);
        }
    }
    const auto answers = bus.callAll(asks, timeouts);
    std::size_t u = missing.size() * 2;
    const std::size_t perToolkit = toolkitMessages(QString()).size();
    for (const auto& [busName, timeout] : unknownUnits) {
        rememberToolkit(busName,
            std::vector<QDBusMessage>(answers.begin() + static_cast<std::ptrdiff_t>(u),
                answers.begin() + static_cast<std::ptrdiff_t>(u + perToolkit)));
        u += perToolkit;
    }

    struct Pending
    {
        AXNodeId id;
        AtSpiRef ref;
        int timeout;
        Identity identity;
        bool states = false;
        bool attributes = false;
    };
    std::vector<Pending> found;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        const auto& role = answers[2 * i];
        if (role.type() != QDBusMessage::ReplyMessage) {
            if (AtSpiBus::isGone(role)) {
                forgetApp(missing[i].ref.bus);
            }
            continue;
        }
        Pending p { missing[i].id, missing[i].ref, missing[i].timeout, {}, false, false };
        p.identity.role = AtSpiMessage::first(role).toUInt();
        p.identity.interfaces = interfaceBits(AtSpiMessage::first(answers[2 * i + 1]).toStringList());
        p.states = AtSpiRoles::needsStates(p.identity.role);
        p.attributes = AtSpiRoles::needsAttributes(p.identity.role);
        found.push_back(p);
    }
    std::vector<QDBusMessage> more;
    std::vector<int> moreTimeouts;
    for (const auto& p : found) {
        if (p.states) {
            more.push_back(factMessage(p.ref, Fact::States));
            moreTimeouts.push_back(p.timeout);
        }
        if (p.attributes) {
            more.push_back(factMessage(p.ref, Fact::Attributes));
            moreTimeouts.push_back(p.timeout);
        }
    }
    const auto extra = bus.callAll(more, moreTimeouts);
    std::size_t e = 0;
    std::lock_guard lock(mutex);
    for (auto& p : found) {
        bool multiLine = false;
        std::u16string xmlRoles;
        if (p.states) {
            multiLine = stateIn(AtSpiMessage::first(extra[e++]), AtSpiRoles::MultiLine).value_or(false);
        }
        if (p.attributes) {
            const auto attributes = AtSpiMessage::stringMap(AtSpiMessage::first(extra[e++]));
            if (const auto it = attributes.find(QStringLiteral("xml-roles")); it != attributes.end()) {
                xmlRoles = u16(it->second);
            }
        }
        p.identity.mapping = AtSpiRoles::map(p.identity.role, multiLine, xmlRoles);
        if (auto* n = nodes.find(p.id)) {
            n->identity = p.identity;
        }
    }
}

AXResult<Identity> Backend::identity(AXNodeId id)
{
    const int timeout = timeoutMs(id);
    ensureIdentities({ id }, timeout);
    const auto n = node(id);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (n->identity) {
        return *n->identity;
    }
    // Ask once more to learn why it failed.
    const auto reply = bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Accessible", "GetRole"), timeout);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        ensureIdentities({ id }, timeout);
        if (const auto again = node(id); again && again->identity) {
            return *again->identity;
        }
        return AXError::Failure;
    }
    return failure(reply, n->ref.bus);
}

} // namespace sayloft::atspi
