#pragma once

#include "dashboard/FormPage.h"

namespace sayloft {

struct DashboardContext;

// The dashboard's Settings page: a form page around the settings form that the context's maker
// gives. Built by the dashboard view each time the page is shown and deleted when another page is
// chosen. Main thread.
class SettingsPage : public FormPage
{
    Q_OBJECT

public:
    explicit SettingsPage(const DashboardContext& context, QWidget* parent = nullptr);
};

} // namespace sayloft
