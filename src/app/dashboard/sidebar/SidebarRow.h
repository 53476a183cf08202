#pragma once

#include "dashboard/DashboardNav.h"
#include "dashboard/sidebar/SidebarPaint.h"

#include <QAbstractButton>

#include <optional>
#include <string>

namespace sayloft {

// One navigation row of the sidebar: the page's glyph and title on a 32-high rounded row, filled
// when it is the page on show, lightly while the pointer is over it; on the right the Queue's
// badge of waiting items, else (while hovered) the page's window shortcut. The whole row is the
// click target. It holds what it shows; the navigation list sets it. Main thread.
class SidebarRow final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 32;

    explicit SidebarRow(DashboardNav::Page page, QWidget* parent = nullptr);

    DashboardNav::Page page() const { return m_page; }
    // The glyph of each page ("waveform.path" for Home …).
    static std::string symbolName(DashboardNav::Page page);
    // The window shortcut that shows the page, as the desktop writes it ("Ctrl+2").
    static QString shortcutText(DashboardNav::Page page);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Waiting items shown as a badge when 1 or more (only the Queue row is given any).
    int count() const { return m_count; }
    void setCount(int count);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);

    QSize sizeHint() const override;

signals:
    // The pointer came onto / went off this row.
    void pointerEntered(sayloft::DashboardNav::Page page);
    void pointerLeft(sayloft::DashboardNav::Page page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateAccessibleName();

    DashboardNav::Page m_page;
    bool m_selected = false;
    bool m_hovered = false;
    int m_count = 0;
    GlyphCache m_glyphs;
};

} // namespace sayloft
