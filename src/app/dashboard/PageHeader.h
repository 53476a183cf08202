#pragma once

#include <QWidget>

class QLabel;

namespace sayloft {

// The big title and the subtitle at the top of a dashboard page. The title takes the inherited
// text colour, the subtitle textSecondary (a themed label, so an appearance change is one
// repaint). Over a form the side insets widen so that the title lines up with the
// form's rows. Main thread; owned by its page.
class PageHeader : public QWidget
{
    Q_OBJECT

public:
    // Insets around the two lines: left and right, top, bottom.
    static constexpr int kSideInset = 36;
    static constexpr int kSideInsetOverForm = 68;
    static constexpr int kTopInset = 44;
    static constexpr int kBottomInset = 8;
    static constexpr int kBottomInsetOverForm = 0;
    static constexpr int kTitlePixelSize = 28;

    PageHeader(const QString& title, const QString& subtitle, bool overForm, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // The subtitle may change while the page is shown (the Voices page names the last voice used).
    void setSubtitle(const QString& subtitle);

private:
    QLabel* m_title; // child
    QLabel* m_subtitle; // child
};

} // namespace sayloft
