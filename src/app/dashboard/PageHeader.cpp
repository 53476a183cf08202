/*
 * Lays out a page's title above its optional subtitle in a fixed-height column, with insets that
 * depend on whether the header sits over a form.
 */
#include "dashboard/PageHeader.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kLineSpacing = 4;
// Negative letter spacing for the title, tightening the large bold text.
constexpr qreal kTitleTracking = -0.4;

} // namespace

PageHeader::PageHeader(const QString& title, const QString& subtitle, bool overForm, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_subtitle(new ThemedLabel(subtitle, TextStyle::Callout, ThemeColor::TextSecondary, this))
{
    setObjectName(QStringLiteral("pageHeader"));
    m_title->setObjectName(QStringLiteral("titleLabel"));
    // Titles name pages, subtitles may carry a voice's name: never read as markup (a themed label
    // is plain text already).
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyles::font(kTitlePixelSize, QFont::Bold, kTitleTracking));
    m_title->setWordWrap(true);
    m_subtitle->setObjectName(QStringLiteral("subtitleLabel"));
    m_subtitle->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    const int side = overForm ? kSideInsetOverForm : kSideInset;
    layout->setContentsMargins(side, kTopInset, side, overForm ? kBottomInsetOverForm : kBottomInset);
    layout->setSpacing(kLineSpacing);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    // An empty subtitle is hidden, so the layout leaves no line or spacing for it; setSubtitle
    // keeps the same rule.
    m_subtitle->setVisible(!subtitle.isEmpty());
    // Fixed vertically: the header keeps its own height and the page's content below takes any
    // extra space.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PageHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

} // namespace sayloft
