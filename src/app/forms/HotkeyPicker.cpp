/*
 * Builds the picker's rows from presets, maps a stored combination to a row index, and keeps the
 * visible selection in step with the stored value without emitting picked() for changes made in
 * code.
 */
#include "forms/HotkeyPicker.h"

#include "ui/KeyNames.h"

#include <QSignalBlocker>

namespace sayloft {

std::vector<HotkeyPicker::Row> HotkeyPicker::rows(
    const std::vector<HotkeyCombo>& presets, NoneRow none, const KeyLabels& labels)
{
    std::vector<Row> rows;
    if (none == NoneRow::Offered) {
        rows.push_back(Row { QStringLiteral("None"), std::nullopt });
    }
    for (const HotkeyCombo& combo : presets) {
        rows.push_back(Row { shortcutText(combo, labels), combo });
    }
    return rows;
}

int HotkeyPicker::indexOf(const std::vector<Row>& rows, const std::optional<HotkeyCombo>& stored)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Compared as optionals: no combination matches only the None row, so with None absent it
        // gives −1.
        if (rows[i].combo == stored) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

HotkeyPicker::HotkeyPicker(
    const std::vector<HotkeyCombo>& presets, NoneRow none, const KeyNames& names, QWidget* parent)
    : QComboBox(parent)
    , m_presets(presets)
    , m_none(none)
    , m_rows(rows(presets, none, names.labels()))
{
    for (const Row& row : m_rows) {
        addItem(row.label);
    }
    // Empty until setCombo() is called with the stored value.
    setCurrentIndex(-1);
    connect(&names, &KeyNames::changed, this, [this, &names] { relabel(names.labels()); });
    // activated() comes from the user only, never from setCombo().
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_rows.size())) {
            emit picked(m_rows[static_cast<std::size_t>(index)].combo);
        }
    });
}

void HotkeyPicker::relabel(const KeyLabels& labels)
{
    // The presets and the None choice do not change, so the rebuilt rows keep their indices and
    // the current selection stays.
    m_rows = rows(m_presets, m_none, labels);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        setItemText(static_cast<int>(i), m_rows[i].label);
    }
}

void HotkeyPicker::setCombo(const std::optional<HotkeyCombo>& stored)
{
    // Kept so that setUnused() can bring the selection back once its note is cleared.
    m_stored = stored;
    const QSignalBlocker blocker(this);
    setCurrentIndex(m_unused ? -1 : indexOf(m_rows, stored));
}

void HotkeyPicker::setUnused(const QString& note)
{
    m_unused = !note.isEmpty();
    setEnabled(!m_unused);
    setPlaceholderText(note);
    setCombo(m_stored);
}

} // namespace sayloft
