/*
 * Turns the text of a cloud description into the fields of CloudDescription. parse first resets
 * the object, then reads member by member with the helpers number and box, which write their
 * output only on success, so an absent optional member keeps its default. The first required
 * member that is absent or of the wrong kind ends the parse with a message, and the fields read up
 * to then stay filled.
 */
#include "CloudDescription.h"

#include <rapidjson/document.h>

namespace Potree {

namespace {

bool number(const rapidjson::Value& v, const char* key, double& out)
{
    auto it = v.FindMember(key);
    if (it == v.MemberEnd() || !it->value.IsNumber())
        return false;
    out = it->value.GetDouble();
    return true;
}

// The corners are collected in locals and out is assigned only when the six numbers are there, so
// a partial box leaves the caller's value as it was.
bool box(const rapidjson::Value& doc, const char* key, BoundingBox& out)
{
    auto it = doc.FindMember(key);
    if (it == doc.MemberEnd() || !it->value.IsObject())
        return false;
    Vector3 lo, hi;
    const rapidjson::Value& b = it->value;
    if (!number(b, "lx", lo.x) || !number(b, "ly", lo.y) || !number(b, "lz", lo.z) || !number(b, "ux", hi.x) ||
        !number(b, "uy", hi.y) || !number(b, "uz", hi.z))
        return false;
    out = BoundingBox(lo, hi);
    return true;
}

} // namespace

bool CloudDescription::parse(const std::string& text, std::string& error)
{
    *this = CloudDescription();
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        error = "cloud.js 不是有效的 JSON";
        return false;
    }
    // A member that is absent or not a string leaves the field alone; octreeDir then stays "data".
    auto str = [&](const char* key, std::string& out) {
        auto it = doc.FindMember(key);
        if (it == doc.MemberEnd() || !it->value.IsString())
            return false;
        out = it->value.GetString();
        return true;
    };
    str("version", version);
    str("octreeDir", octreeDir);
    str("projection", projection);
    if (!box(doc, "boundingBox", boundingBox)) {
        error = "cloud.js 缺少 boundingBox";
        return false;
    }
    // Optional: the result is ignored and tightBoundingBox stays the empty box when it is absent.
    box(doc, "tightBoundingBox", tightBoundingBox);
    auto attrs = doc.FindMember("pointAttributes");
    if (attrs == doc.MemberEnd()) {
        error = "cloud.js 缺少 pointAttributes";
        return false;
    }
    if (attrs->value.IsArray()) {
        outputFormat = 0;
        try {
            for (const auto& a : attrs->value.GetArray()) {
                if (!a.IsString())
                    throw PotreeException("Invalid PointAttribute name: ''");
                pointAttributes.add(PointAttribute::parse(a.GetString()));
            }
        } catch (const PotreeException& e) {
            error = e.what();
            return false;
        }
    } else if (attrs->value.IsString()) {
        const std::string s = attrs->value.GetString();
        // A string other than "LAS" or "LAZ" gives 0 and leaves pointAttributes empty.
        outputFormat = s == "LAS" ? 1 : s == "LAZ" ? 2 : 0;
    }
    if (!number(doc, "spacing", spacing) || !number(doc, "scale", scale)) {
        error = "cloud.js 缺少 spacing 或 scale";
        return false;
    }
    auto step = doc.FindMember("hierarchyStepSize");
    auto pts = doc.FindMember("points");
    // The step must be above zero because OctreeNode::hierarchyPath divides by it.
    if (step == doc.MemberEnd() || !step->value.IsInt() || step->value.GetInt() <= 0 || pts == doc.MemberEnd() ||
        !pts->value.IsInt64() || pts->value.GetInt64() < 0) {
        error = "cloud.js 缺少 hierarchyStepSize 或 points";
        return false;
    }
    hierarchyStepSize = step->value.GetInt();
    points = pts->value.GetInt64();
    auto range = doc.FindMember("intensityR");
    if (range != doc.MemberEnd() && range->value.IsObject()) {
        // Seeded with the defaults, so an object holding just "max" keeps the default minimum.
        double lo = intensityMin, hi = intensityMax;
        number(range->value, "min", lo);
        number(range->value, "max", hi);
        intensityMin = float(lo);
        intensityMax = float(hi);
    }
    return true;
}

} // namespace Potree
