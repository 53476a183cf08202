#pragma once

#include <QWidget>

class QLayout;
class QVBoxLayout;

namespace sayloft {

// The titled card of the Home page's side column: the title in the headline style over its
// content, 16 px inside a rounded surface card with a rule-coloured border. Main thread; owned by
// the page.
class SidePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 10;
    static constexpr int kRadius = 10;

    explicit SidePanel(const QString& title, QWidget* parent = nullptr);

    // Adds a child below the title and the earlier ones, kSpacing apart.
    void addContent(QWidget* content);
    void addContent(QLayout* content);
    // Deletes every child added so far; the title stays.
    void clearContent();
    // The parent for content widgets.
    QWidget* contentParent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* body();

    QVBoxLayout* m_column = nullptr;
    QWidget* m_title = nullptr;
    // Holds the content, so that it can be replaced in one go.
    QWidget* m_body = nullptr;
};

} // namespace sayloft
