#pragma once

#include <QWidget>

namespace sayloft {

struct DashboardContext;

// The dashboard's left column (the program's name for now; navigation and the reading cards come
// with their own views). It sits in the frame's fixed-width, forced-dark slot, which paints the
// ink behind it. Built once with the dashboard view. Main thread.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    explicit Sidebar(const DashboardContext& context, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
};

} // namespace sayloft
