// Build tool: renders an SVG file into a PNG of the given size, so the icon
// theme's bitmaps, and on a platform without Qt Svg the windows' pictures,
// always come from the one drawing that ships as the scalable icon. Given a
// list of sizes and a .ico file, it writes a Windows icon holding one PNG
// image of each size. Usage:
//   tocksmith-renderpng IN.svg SIZE|WIDTHxHEIGHT OUT.png
//   tocksmith-renderpng IN.svg SIZE,SIZE,... OUT.ico
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

namespace {

QImage Render(QSvgRenderer &renderer, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

// "48" is 48 by 48, "720x540" is as it says; anything else is no size.
QSize ParseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    bool okWidth = false;
    bool okHeight = false;
    const int width = parts.value(0).toInt(&okWidth);
    const int height = parts.size() == 2 ? parts.at(1).toInt(&okHeight) : width;
    if (parts.size() > 2 || !okWidth || (parts.size() == 2 && !okHeight) || width <= 0 || height <= 0)
        return {};
    return {width, height};
}

void AppendLe16(QByteArray &out, int value)
{
    char bytes[2];
    qToLittleEndian<quint16>(static_cast<quint16>(value), bytes);
    out.append(bytes, 2);
}

void AppendLe32(QByteArray &out, qint64 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(static_cast<quint32>(value), bytes);
    out.append(bytes, 4);
}

// An icon file: its header, one directory entry per image, then each image as
// a whole PNG file, which Windows reads at every size since Vista.
QByteArray IcoFile(const QList<QImage> &images)
{
    QList<QByteArray> pngs;
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray out;
    AppendLe16(out, 0); // reserved
    AppendLe16(out, 1); // an icon, not a cursor
    AppendLe16(out, static_cast<int>(images.size()));
    qint64 offset = 6 + 16 * images.size();
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = images.at(i).width();
        out.append(static_cast<char>(side >= 256 ? 0 : side)); // 0 stands for 256
        out.append(static_cast<char>(side >= 256 ? 0 : side));
        out.append('\0'); // no palette
        out.append('\0');
        AppendLe16(out, 1);  // colour planes
        AppendLe16(out, 32); // bits per pixel
        AppendLe32(out, pngs.at(i).size());
        AppendLe32(out, offset);
        offset += pngs.at(i).size();
    }
    for (const QByteArray &png : pngs)
        out.append(png);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.svg SIZE|WxH OUT.png\n       %s IN.svg SIZE,SIZE,... OUT.ico\n",
                     argv[0], argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[3]);
    const bool ico = out.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
    QList<QSize> sizes;
    for (const QString &text : QString::fromLocal8Bit(argv[2]).split(QLatin1Char(',')))
        sizes.append(ParseSize(text));
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    const bool sizesFit = ico ? !sizes.contains(QSize())
            && std::all_of(sizes.begin(), sizes.end(),
                           [](QSize s) { return s.width() == s.height() && s.width() <= 256; })
                              : sizes.size() == 1 && sizes.front().isValid();
    if (!renderer.isValid() || !sizesFit) {
        std::fprintf(stderr, "%s: cannot render %s at size %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    bool written = false;
    if (ico) {
        QList<QImage> images;
        for (const QSize &size : sizes)
            images.append(Render(renderer, size));
        QFile file(out);
        written = file.open(QIODevice::WriteOnly) && file.write(IcoFile(images)) >= 0 && file.flush();
    } else {
        written = Render(renderer, sizes.front()).save(out, "PNG");
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
