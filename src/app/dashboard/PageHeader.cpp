#include "dashboard/PageHeader.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kLineSpacing = 4;
constexpr qreal kTitleTracking = -0.4;

QLabel* makeLabel(const QString& text, const QString& objectName, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Titles name pages, subtitles may carry a voice's name: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

PageHeader::PageHeader(const QString& title, const QString& subtitle, bool overForm, QWidget* parent)
    : QWidget(parent)
    , m_title(makeLabel(
          title, QStringLiteral("titleLabel"), TextStyles::font(kTitlePixelSize, QFont::Bold, kTitleTracking), this))
    , m_subtitle(makeLabel(subtitle, QStringLiteral("subtitleLabel"), TextStyles::font(TextStyle::Callout), this))
{
    setObjectName(QStringLiteral("pageHeader"));
    auto* layout = new QVBoxLayout(this);
    const int side = overForm ? kSideInsetOverForm : kSideInset;
    layout->setContentsMargins(side, kTopInset, side, overForm ? kBottomInsetOverForm : kBottomInset);
    layout->setSpacing(kLineSpacing);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyColors();
}

void PageHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void PageHeader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void PageHeader::applyColors()
{
    QPalette palette = m_subtitle->palette();
    palette.setColor(QPalette::WindowText, Theme::color(ThemeColor::TextSecondary, this));
    m_subtitle->setPalette(palette);
}

} // namespace sayloft
