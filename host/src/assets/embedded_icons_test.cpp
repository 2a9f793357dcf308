/*
 * Tests for the embedded PNG icons, which decode them with QImage and check size, alpha channel
 * and chosen pixels. They check that both tray variants are 32 x 32 with a see-through bottom-left
 * corner and an opaque centre. They check that only the unread variant is red near the top right
 * and that both variants match elsewhere.
 */
#include "assets/embedded_icons.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace zelta::assets {
namespace {

// A PNG that fails to load records a test failure here but still returns the null image, so the
// callers' size checks then fail too.
QImage decode(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image;
}

// Accepts a band of strong reds instead of one exact colour, so small shading differences do not
// break the test.
bool is_red(QColor c) {
    return c.alpha() > 200 && c.red() > 180 && c.green() < 110 && c.blue() < 110;
}

TEST(EmbeddedIcons, TrayIconsAre32PixelRgbaImagesOfTheMark) {
    for (const bool unread : {false, true}) {
        const QImage icon = decode(tray_icon_png(unread));
        EXPECT_EQ(icon.size(), QSize(32, 32)) << "unread=" << unread;
        EXPECT_TRUE(icon.hasAlphaChannel()) << "unread=" << unread;
        // The rounded square leaves the bottom-left corner see-through.
        EXPECT_EQ(icon.pixelColor(0, 31).alpha(), 0) << "unread=" << unread;
        // The centre is the opaque mark.
        EXPECT_EQ(icon.pixelColor(16, 16).alpha(), 255) << "unread=" << unread;
    }
}

// (25, 6) lies in the top-right corner of the 32-pixel icon, where the dot is drawn.
TEST(EmbeddedIcons, OnlyTheUnreadTrayIconHasTheRedDotTopRight) {
    const QImage plain = decode(tray_icon_png(false));
    const QImage unread = decode(tray_icon_png(true));
    EXPECT_TRUE(is_red(unread.pixelColor(25, 6)))
        << qPrintable(unread.pixelColor(25, 6).name(QColor::HexArgb));
    EXPECT_FALSE(is_red(plain.pixelColor(25, 6)))
        << qPrintable(plain.pixelColor(25, 6).name(QColor::HexArgb));
    // Apart from the corner, the two are the same mark.
    EXPECT_EQ(plain.pixelColor(8, 24), unread.pixelColor(8, 24));
    EXPECT_EQ(plain.pixelColor(16, 16), unread.pixelColor(16, 16));
}

TEST(EmbeddedIcons, AppIconIs256PixelRgba) {
    const QImage icon = decode(app_icon_png());
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_TRUE(icon.hasAlphaChannel());
}

}  // namespace
}  // namespace zelta::assets
