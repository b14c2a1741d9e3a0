// A status light: a filled circle in the colour the model gives it.
#pragma once

#include <QColor>
#include <QWidget>

namespace kv {

class Lampada : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor cor READ Cor WRITE SetCor)

  public:
    explicit Lampada(QWidget* parent = nullptr);
    QColor Cor() const { return cor_; }
    void SetCor(const QColor& cor);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* evento) override;

  private:
    QColor cor_{255, 0, 0};
};

}  // namespace kv
