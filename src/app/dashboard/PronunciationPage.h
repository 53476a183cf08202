#pragma once

#include "dashboard/FormPage.h"

namespace sayloft {

struct DashboardContext;

// The dashboard's Pronunciation page: a form page (its form comes with its own views). Built by the dashboard
// view each time the page is shown and deleted when another page is chosen. Main thread.
class PronunciationPage : public FormPage
{
    Q_OBJECT

public:
    explicit PronunciationPage(const DashboardContext& context, QWidget* parent = nullptr);
};

} // namespace sayloft
