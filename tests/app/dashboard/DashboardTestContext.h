#pragma once

#include "coordinator/CoordinatorHarness.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/DashboardNav.h"
#include "desktop/FakeDesktopSettings.h"
#include "shell/DashboardForms.h"
#include "ui/AppIconCache.h"
#include "ui/Format.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace sayloft::test {

// Everything a dashboard page is built from, on the coordinator's test doubles and fake desktop
// settings. One per test; main thread.
class DashboardTestContext
{
public:
    // Later: the harness's doubles are scripted first, then `h.start()` is called.
    enum class Start { Now, Later };

    explicit DashboardTestContext(Start start = Start::Now)
    {
        if (start == Start::Now) {
            h.start();
        }
    }
    // Started in a session of this kind, with the triggers the desktop's portal gave.
    explicit DashboardTestContext(SessionKind session, std::map<std::uint32_t, std::string> bindings = {})
    {
        h.session = session;
        h.hotkeys.setBindings(std::move(bindings));
        h.start();
    }

    DashboardContext context()
    {
        return DashboardContext {
            .coordinator = h.coordinator(),
            .settings = h.settings(),
            .nav = nav,
            .icons = icons,
            .desktop = desktop,
            .openSetup = [this] { ++setupRequests; },
            .forms = DashboardForms::make({}),
            .formats = formats,
        };
    }

    CoordinatorHarness h;
    DashboardNav nav;
    AppIconCache icons;
    FormatCache formats;
    FakeDesktopSettings desktop;
    int setupRequests = 0;
};

} // namespace sayloft::test
