/*
 * Makes the pace slider speak the pace's name to screen readers and keeps its highlight coral. A
 * factory is installed once per process. It matches objects by class name and wraps each
 * PaceSlider in an accessible interface whose Value text comes from paceLabel(), while the numeric
 * value, range and step pass straight through to the QSlider. The constructor fixes one position
 * per pace preset and tints the slider, and each later palette change tints it again.
 */
#include "dashboard/voicespage/PaceSlider.h"

#include "PacePreset.h"
#include "dashboard/PageActions.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>

namespace sayloft {

namespace {

// A slider whose accessible value is the pace's name; setting a value moves the slider.
class PaceSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit PaceSliderAccessible(PaceSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }

    // Answering the value interface with this object lets screen readers read and set the
    // position; every other interface type goes to QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            // The position is mapped to its preset by PageActions::paceAtPosition, then named, so
            // the reader hears a word rather than a number.
            return slider()->paceLabel();
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider()->value(); }
    // QSlider keeps the value within its range and emits valueChanged, so a screen reader moving
    // the slider changes the pace just as dragging does.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    PaceSlider* slider() const { return static_cast<PaceSlider*>(widget()); }
};

QAccessibleInterface* paceSliderAccessible(const QString& className, QObject* object)
{
    // Qt calls each installed factory with the object's class name; returning nullptr for anything
    // else lets other factories or Qt's own interface answer.
    if (className == QLatin1String("sayloft::PaceSlider") && object && object->isWidgetType()) {
        return new PaceSliderAccessible(static_cast<PaceSlider*>(object));
    }
    return nullptr;
}

} // namespace

PaceSlider::PaceSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // Qt keeps a list of accessibility factories; ours is added once for the process.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(paceSliderAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(QStringLiteral("paceSlider"));
    // Positions run 0 to kPacePositions - 1. Single and page steps of 1 make arrow and page keys
    // both move exactly one preset.
    setRange(0, PageActions::kPacePositions - 1);
    setSingleStep(1);
    setPageStep(1);
    setTickPosition(QSlider::NoTicks);
    setAccessibleName(QStringLiteral("Speed"));
    recolor();
}

QString PaceSlider::paceLabel() const
{
    return QString::fromUtf8(label(PageActions::paceAtPosition(value())));
}

void PaceSlider::changeEvent(QEvent* event)
{
    QSlider::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        recolor();
    }
}

void PaceSlider::recolor()
{
    const QColor coral = Theme::color(ThemeColor::Coral, this);
    // setPalette sends a PaletteChange event that calls recolor again; this check ends that second
    // call at once.
    if (palette().color(QPalette::Highlight) == coral) {
        return;
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, coral);
    setPalette(palette);
}

} // namespace sayloft
