#pragma once

#include <QAbstractSpinBox>

#include <optional>

namespace quillmark {

// The program's spin box: its arrows step within the range, but the user may
// type any value, also one outside the range or text that is not a number
// (which the operation reading it then refuses).
class FreeSpinBox final : public QAbstractSpinBox {
    Q_OBJECT

  public:
    FreeSpinBox(QWidget* parent, long long minimum, long long maximum, long long value);

    // The typed whole number, or nothing when the text is not a number.
    std::optional<long long> value() const;
    void setValue(long long value);

    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;

  private:
    long long minimum_;
    long long maximum_;
};

}  // namespace quillmark
