/*
 * Paints a round light in its current colour at a fixed size, and asks for a repaint only when the
 * colour really changes.
 */
#include "gui/lampada.h"

#include <QPainter>

namespace kv {

Lampada::Lampada(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Lampada::SetCor(const QColor& cor) {
    if (cor == cor_) return;
    cor_ = cor;
    update();
}

QSize Lampada::sizeHint() const {
    return {18, 18};
}

void Lampada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(cor_.darker(160), 1));
    p.setBrush(cor_);
    // The 2 pixels leave room for the outline: 18 by 18 gives a circle of 16 placed at 1, 1.
    const int lado = std::min(width(), height()) - 2;
    p.drawEllipse(QRect((width() - lado) / 2, (height() - lado) / 2, lado, lado));
}

}  // namespace kv
