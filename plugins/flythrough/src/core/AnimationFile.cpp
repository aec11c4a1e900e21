/*
 * Turns view animations into XML bytes and back, all in memory. Encoding flattens the viewpoints
 * of each record into one text with viewEyeText; decoding walks the tokens, gathers one record at
 * a time and gives its number text to parseViewEye. These two must agree on the order centre, eye,
 * up, which differs from the member order of the struct, and both use the classic locale so that
 * the decimal sign does not depend on the system.
 */
#include "AnimationFile.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <locale>
#include <sstream>

namespace flythrough {

std::vector<AnimationViewpoint> parseViewEye(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<AnimationViewpoint> out;
    AnimationViewpoint v;
    // v is copied out only after all nine reads succeed: of 20 numbers, 18 make two viewpoints and
    // the last two are dropped.
    while (in >> v.centre.x() >> v.centre.y() >> v.centre.z() >> v.eye.x() >> v.eye.y() >> v.eye.z() >> v.up.x() >>
           v.up.y() >> v.up.z())
        out.push_back(v);
    return out;
}

std::string viewEyeText(const std::vector<AnimationViewpoint>& viewpoints)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (const AnimationViewpoint& v : viewpoints)
        for (const osg::Vec3d* p : {&v.centre, &v.eye, &v.up})
            out << p->x() << " " << p->y() << " " << p->z() << " ";
    return out.str();
}

QByteArray encodeAnimations(const std::vector<AnimationRecord>& records)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("document");
    for (const AnimationRecord& r : records) {
        xml.writeStartElement("animation");
        xml.writeTextElement("name", QString::fromStdString(r.name));
        xml.writeTextElement("id", QString::fromStdString(r.id));
        xml.writeTextElement("viewEye", QString::fromStdString(viewEyeText(r.viewpoints)));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool decodeAnimations(const QByteArray& bytes, std::vector<AnimationRecord>& records, QString* why)
{
    QXmlStreamReader xml(bytes);
    // Number of open elements: 1 in the document, 2 in an animation, 3 in one of its fields.
    int depth = 0;
    bool inDocument = false;
    AnimationRecord record;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString tag = xml.name().toString().toLower();
            if (depth == 1)
                inDocument = tag == "document";
            else if (inDocument && depth == 2 && tag == "animation")
                record = AnimationRecord();
            else if (inDocument && depth == 3) {
                const std::string text = xml.readElementText().toStdString();
                --depth; // readElementText consumed the end element
                if (tag == "name")
                    record.name = text;
                else if (tag == "id")
                    record.id = text;
                else if (tag == "vieweye")
                    record.viewpoints = parseViewEye(text);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The closing element is still counted here, so depth 2 is the animation itself.
            // Records are appended; what the caller's vector already held stays.
            if (inDocument && depth == 2 && xml.name() == QLatin1String("animation"))
                records.push_back(record);
            --depth;
        }
    }
    // Blank input also ends in a reader error, but counts as a file without records.
    if (xml.hasError() && !(bytes.trimmed().isEmpty())) {
        if (why)
            *why = xml.errorString();
        return false;
    }
    return true;
}

} // namespace flythrough
