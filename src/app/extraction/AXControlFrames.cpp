#include "extraction/AXControlFrames.h"

#include "extraction/AXHelpers.h"
#include "extraction/AccessibilityExtractor.h"
#include "Clock.h"
#include "ax/AccessibilityBackend.h"

#include <QString>
#include <QUrl>

#include <cmath>
#include <deque>
#include <set>

namespace sayloft {

namespace AXControlFrames {

namespace {

const std::set<std::u16string_view>& controlRoles()
{
    static const std::set<std::u16string_view> roles { u"AXButton", u"AXMenuButton", u"AXPopUpButton", u"AXCheckBox",
        u"AXRadioButton", u"AXTextField", u"AXTextArea", u"AXSearchField", u"AXComboBox", u"AXToolbar", u"AXMenuBar",
        u"AXSlider", u"AXIncrementor", u"AXDisclosureTriangle", u"AXScrollBar", u"AXSecureTextField" };
    return roles;
}

// The window whose top-left corner lies at the given window's, else the first one.
AXElement chooseWindow(const std::vector<AXElement>& windows, const ScreenRect& window)
{
    for (const auto& candidate : windows) {
        const auto frame = AX::frame(candidate);
        if (frame && std::fabs(frame->minX() - window.minX()) < kWindowMatch
            && std::fabs(frame->minY() - window.minY()) < kWindowMatch) {
            return candidate;
        }
    }
    return windows.front();
}

} // namespace

bool isControlRole(std::u16string_view role)
{
    return controlRoles().contains(role);
}

std::vector<ScreenRect> controlFrames(AccessibilityExtractor& extractor, std::int32_t pid, ScreenRect window)
{
    std::vector<ScreenRect> frames;
    const auto app = extractor.backend().applicationElement(pid);
    app.setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    const auto windows = AX::elements(app.attribute("AXWindows"));
    if (windows.empty()) {
        return frames;
    }

    std::deque<AXElement> queue { chooseWindow(windows, window) };
    const auto& clock = extractor.clock();
    const double end = clock.now() + kWalkTimeLimit;
    const double areaLimit = kLargestControl * window.width() * window.height();
    for (int taken = 0; !queue.empty() && taken < kWalkElementLimit && clock.now() < end; ++taken) {
        const auto element = queue.front();
        queue.pop_front();
        const auto values = AX::multiple(element, { "AXRole", "AXChildren", "AXPosition", "AXSize" });
        const auto* roleValue = AX::find(values, "AXRole");
        const auto* role = roleValue ? roleValue->as<std::u16string>() : nullptr;
        if (role && isControlRole(*role)) {
            const auto frame = AX::frame(AX::find(values, "AXPosition"), AX::find(values, "AXSize"));
            if (frame && frame->area() < areaLimit) {
                frames.push_back(*frame);
            }
            continue;
        }
        for (auto& child : AX::elements(AX::find(values, "AXChildren"))) {
            queue.push_back(std::move(child));
        }
    }
    return frames;
}

std::optional<std::string> webHost(AccessibilityExtractor& extractor, std::int32_t pid, ScreenPoint point)
{
    const auto app = extractor.backend().applicationElement(pid);
    const auto hit = app.elementAtPosition(point);
    if (!hit.ok() || hit.value().isNull()) {
        return std::nullopt;
    }
    for (const auto& element : extractor.ancestors(hit.value(), kChainLength)) {
        if (AX::string(element, "AXRole") != u"AXWebArea") {
            continue;
        }
        const auto url = element.attribute("AXURL");
        const auto* address = url.ok() ? url.value().as<AXUrl>() : nullptr;
        if (!address) {
            continue;
        }
        const QUrl parsed(QString::fromStdString(address->text));
        const auto host = parsed.isValid() ? parsed.host() : QString();
        if (!host.isEmpty()) {
            return host.toStdString();
        }
    }
    return std::nullopt;
}

} // namespace AXControlFrames

std::vector<ScreenRect> AccessibilityExtractor::uiControlFrames(std::int32_t pid, ScreenRect window)
{
    return AXControlFrames::controlFrames(*this, pid, window);
}

std::optional<std::string> AccessibilityExtractor::webHost(std::int32_t pid, ScreenPoint point)
{
    return AXControlFrames::webHost(*this, pid, point);
}

} // namespace sayloft
