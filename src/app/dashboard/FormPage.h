#pragma once

#include <QWidget>

class QScrollArea;

namespace sayloft {

class PageHeader;

// The frame of the dashboard's form pages (Settings, Voices, Pronunciation): a column of a page
// header over the form, at most 820 wide and centred in the page area, taking the whole width of
// a narrower one. The form scrolls under the header on the page's paper (the scroll area draws no
// background of its own). Main thread; owned by the dashboard's page area.
class FormPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaximumColumnWidth = 820;
    // Around the form inside the column: the rows' text lines up with the header's title.
    static constexpr int kContentSideInset = 56;
    static constexpr int kContentTopInset = 20;
    static constexpr int kContentBottomInset = 28;

    // Takes ownership of `content`.
    FormPage(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent = nullptr);

    PageHeader* header() const { return m_header; }
    QWidget* column() const { return m_column; }
    QWidget* content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_column; // child
    PageHeader* m_header; // child of the column
    QScrollArea* m_scroll; // child of the column
    QWidget* m_content; // inside the scroll area
};

} // namespace sayloft
