// The preview window (id 340): a 202 × 202 frame with a one-pixel edge that
// paints every pixel of its 200 × 200 client area itself: the shown image
// shrunk to fit (never enlarged) and centred, the rest button face.
#pragma once

#include <QFrame>
#include <QImage>

#include <functional>

namespace kelvane {

// Where an image of width × height goes in a client of client_width ×
// client_height: the longer side (the width when wider than high, else the
// height) is shrunk to fit, the other follows, divisions truncating.
QRect preview_destination(int client_width, int client_height, int width, int height);

class PreviewWidget : public QFrame {
public:
    explicit PreviewWidget(QWidget* page);
    void on_double_click(std::function<void()> handler) { double_click_ = std::move(handler); }

    // The client size, measured once when the widget was made.
    int client_width() const { return client_width_; }
    int client_height() const { return client_height_; }

    // Repaints at once.
    void show_image(QImage image);
    void clear();
    bool shows_image() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> double_click_;
    QImage image_;
    int client_width_ = 0;
    int client_height_ = 0;
};

}  // namespace kelvane
