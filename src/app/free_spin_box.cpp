/*
 * A spin box whose text is never checked or corrected: validate accepts everything and fixup
 * changes nothing. So value() parses the text on each call, and the bounds govern only the arrows
 * and stepping.
 */
#include "app/free_spin_box.h"

#include <QLineEdit>

#include <algorithm>

#include "common/spin_value.h"

namespace quillmark {

FreeSpinBox::FreeSpinBox(QWidget* parent, long long minimum, long long maximum, long long value)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
    setValue(value);
}

std::optional<long long> FreeSpinBox::value() const {
    return parseSpinValue(text().toStdString());
}

void FreeSpinBox::setValue(long long value) {
    lineEdit()->setText(QString::number(value));
}

void FreeSpinBox::stepBy(int steps) {
    // Text that is not a number steps from the bottom of the range.
    const long long from = value().value_or(minimum_);
    // Out-of-range text steps back inside the range: with a range of 1 to 10 and 15 typed, one
    // step down gives 14, which is clamped to 10.
    setValue(std::clamp(from + steps, minimum_, maximum_));
}

QAbstractSpinBox::StepEnabled FreeSpinBox::stepEnabled() const {
    const auto current = value();
    if (!current) {
        return StepUpEnabled | StepDownEnabled;
    }
    StepEnabled enabled = StepNone;
    if (*current < maximum_) {
        enabled |= StepUpEnabled;
    }
    if (*current > minimum_) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

QValidator::State FreeSpinBox::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void FreeSpinBox::fixup(QString&) const {}

}  // namespace quillmark
