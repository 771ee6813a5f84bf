/*
 * Keeps one image and paints it inside the frame. Setting or dropping the image repaints at once;
 * the paint handler then asks preview_destination for a rectangle relative to the client's corner,
 * moves it inside the frame, fills the area around it and draws the scaled picture there. The fit
 * uses the client size taken in the constructor, the fill uses the current contents rectangle.
 */
#include "ui/preview_widget.h"

#include "ui/control_ids.h"
#include "ui/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace kelvane {

QRect preview_destination(int client_width, int client_height, int width, int height)
{
    // 64-bit products: a side of an image can be anything a reader accepts.
    auto scaled = [](std::int64_t side, std::int64_t fit, std::int64_t longer) {
        return static_cast<int>(side * fit / longer);
    };
    int shown_width = width;
    int shown_height = height;
    if (height < width) {
        if (width > client_width) {
            shown_width = client_width;
            shown_height = scaled(height, client_width, width);
        }
        // x is 0 when the width was fitted: 400 x 300 in a 200 x 200 client gives 200 x 150 at (0,
        // 25).
        const int x = width > client_width ? 0 : (client_width - width) / 2;
        return {x, (client_height - shown_height) / 2, shown_width, shown_height};
    }
    // Square images come here too. 100 x 120 already fits in 200 x 200, so it keeps its size and
    // lands at (50, 40).
    if (height > client_height) {
        shown_height = client_height;
        shown_width = scaled(width, client_height, height);
    }
    const int y = height > client_height ? 0 : (client_height - height) / 2;
    return {(client_width - shown_width) / 2, y, shown_width, shown_height};
}

PreviewWidget::PreviewWidget(QWidget* page) : QFrame(page)
{
    set_control_id(this, ids::preview);
    setGeometry(372, 135, 202, 202);
    // The static edge: one sunken pixel on each side.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Every pixel is painted here; nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Measured after the frame is set, since the edge takes one of the 202 pixels on each side.
    client_width_ = contentsRect().width();
    client_height_ = contentsRect().height();
}

void PreviewWidget::show_image(QImage image)
{
    image_ = std::move(image);
    repaint();
}

void PreviewWidget::clear()
{
    image_ = QImage();
    repaint();
}

void PreviewWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    const QColor button_face = palette().color(QPalette::Button);
    if (image_.isNull()) {
        painter.fillRect(client, button_face);
        return;
    }
    const QRect destination = preview_destination(client_width_, client_height_, image_.width(), image_.height())
                                  .translated(client.topLeft());
    painter.setClipRegion(QRegion(client).subtracted(destination));
    painter.fillRect(client, button_face);
    // The clip leaves the picture's area out, so it has to go before the picture is drawn.
    painter.setClipping(false);
    // Whole rows and columns are dropped or kept, as a plain copy does.
    painter.drawImage(destination.topLeft(),
                      image_.scaled(destination.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void PreviewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && double_click_)
        double_click_();
}

}  // namespace kelvane
