/*
 * Builds the placeholder contents of the setup and report windows: a padded vertical frame holding
 * centred, wrapping plain-text labels and one button that runs a callback.
 */
#include "shell/PlaceholderViews.h"

#include "settings/Feedback.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace sayloft::PlaceholderViews {

namespace {

QLabel* addLabel(QWidget& parent, const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text, &parent);
    label->setObjectName(objectName);
    // Plain text keeps an application name from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // This relies on the parent already having a layout, which frame() installs.
    parent.layout()->addWidget(label);
    return label;
}

QPushButton* addButton(QWidget& parent, const QString& objectName, const QString& text, std::function<void()> action)
{
    auto* button = new QPushButton(text, &parent);
    button->setObjectName(objectName);
    // With &parent as context, the connection is dropped when the view is destroyed; an empty
    // callback makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, &parent, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    parent.layout()->addWidget(button);
    return button;
}

std::unique_ptr<QWidget> frame()
{
    auto view = std::make_unique<QWidget>();
    // The layout is parented to the view, which makes it the view's layout() for addLabel and
    // addButton.
    auto* layout = new QVBoxLayout(view.get());
    layout->setContentsMargins(32, 32, 32, 32);
    return view;
}

} // namespace

std::unique_ptr<QWidget> setupGuide(std::function<void()> done)
{
    auto view = frame();
    view->setObjectName(QStringLiteral("setupView"));
    addLabel(*view, QStringLiteral("titleLabel"), QStringLiteral("Set up Sayloft"));
    addButton(*view, QStringLiteral("doneButton"), QStringLiteral("Done"), std::move(done));
    return view;
}

std::unique_ptr<QWidget> report(const LastReading& reading, std::function<void()> close)
{
    auto view = frame();
    view->setObjectName(QStringLiteral("reportView"));
    addLabel(*view, QStringLiteral("titleLabel"), QStringLiteral("Report a Problem"));
    // appName is read as UTF-8 by fromStdString.
    addLabel(*view, QStringLiteral("appLabel"), QString::fromStdString(reading.appName));
    addButton(*view, QStringLiteral("closeButton"), QStringLiteral("Close"), std::move(close));
    return view;
}

} // namespace sayloft::PlaceholderViews
