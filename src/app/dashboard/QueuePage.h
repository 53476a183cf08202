#pragma once

#include <QWidget>

namespace sayloft {

struct DashboardContext;

// The dashboard's Queue page (a header for now; its content comes with its own views). Built by the
// dashboard view each time the page is shown and deleted when another page is chosen. Main thread.
class QueuePage : public QWidget
{
    Q_OBJECT

public:
    explicit QueuePage(const DashboardContext& context, QWidget* parent = nullptr);
};

} // namespace sayloft
