// make_editor_files DIR: writes the editors' descriptions of the frei0r filter, made from
// the effect's parameter table so that they cannot drift from the module:
//
//   DIR/kdenlive/frei0r_quivera.xml        Kdenlive's effect description
//   DIR/shotcut/quivera/meta.qml, ui.qml   Shotcut's filter description and panel
//
// No panel sets MLT's "threads" property: with it MLT hands the filter horizontal strips
// of the frame as if each were a whole frame, and the haze, which reads around each pixel
// and lays its noise over the frame's geometry, would be rendered once per strip.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "effect/frei0r/editors/editor_params.h"
#include "effect_identity.h"

namespace quivera::frei0r::editors {
namespace {

// The MLT service both editors' files name: Kdenlive's effect tag and id, and Shotcut's
// mlt_service.
constexpr char kService[] = "frei0r.quivera";
constexpr char kGeneratedNote[] =
    "Made by make_editor_files from the effect's parameter table; change the table or the "
    "generator (effect/frei0r/editors/), not this file.";

// Numbers as MLT and the editors read them: plain decimals, no exponent, no trailing
// zeros, exact to 12 significant digits.
std::string Number(double v) {
    // Zero is handled first because log10(0) is minus infinity and cannot go through the int cast
    // below.
    if (v == 0) return "0";  // no "-0"
    // Integer digits, at least 1: 1234.5 gives floor(3.09) + 1 = 4 and so 8 decimals, and 0.05
    // gives max(1, -1) = 1 and so 11 decimals.
    const int digitsBefore =
        std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::max(0, 12 - digitsBefore), v);
    std::string s = text;
    // Zeros are stripped only after a point, so "100" stays, "0.250000000000" becomes "0.25" and
    // "2.00000000000" becomes "2".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Escapes the characters that matter in element text and in the double-quoted attributes written
// here; apostrophes pass through because no attribute uses single quotes.
std::string XmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Single-quoted, with a backslash before each quote and backslash: it's becomes 'it\'s'.
std::string QmlString(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The MLT property of a frei0r parameter is its number, written as a QML string: index 3 becomes
// '3'.
std::string Property(const EditorParam& p) {
    return QmlString(std::to_string(p.index));
}

// Kdenlive --------------------------------------------------------------------------

std::string KdenliveName(const EditorParam& p) {
    // A shifted range says so in its name: low -50 gives "Name + 50", and a non-count with low 10
    // gives shift -10 and so "Name - 10".
    const KdenliveScale scale = KdenliveScaleOf(p);
    if (scale.shift == 0) return p.name;
    return p.name + (scale.shift > 0 ? " + " : " - ") + Number(std::fabs(scale.shift));
}

std::string KdenliveComment(const EditorParam& p) {
    const KdenliveScale scale = KdenliveScaleOf(p);
    std::string comment = p.description;
    // With shift 50 this adds ". Kdenlive shows the effect's value plus 50: 50 is 0", which tells
    // the user where the effect's zero lies.
    if (scale.shift != 0)
        comment += ". Kdenlive shows the effect's value " +
                   std::string(scale.shift > 0 ? "plus " : "minus ") +
                   Number(std::fabs(scale.shift)) + ": " + Number(scale.shift) + " is 0";
    return comment;
}

std::string Kdenlive(const std::vector<EditorParam>& params) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n<!-- " << kGeneratedNote << " -->\n";
    x << "<effect tag=\"" << kService << "\" id=\"" << kService << "\">\n";
    x << "    <name>" << XmlText(identity::kName) << "</name>\n";
    x << "    <description>" << XmlText(identity::kDescription) << "</description>\n";
    x << "    <author>" << XmlText(identity::kCompany) << "</author>\n";
    for (const EditorParam& p : params) {
        const std::string name = std::to_string(p.index);
        // Defaults are written as the stored 0..1 value, while slider min and max below are in the
        // units Kdenlive shows.
        const std::string deflt = Number(Frei0rValue(p, p.defaultValue));
        switch (p.control) {
            case Control::Hidden:
                // A hidden parameter leaves only an XML comment with its reason, and continue
                // skips the shared name, comment and closing lines, since no element was opened.
                x << "    <!-- " << p.index << " " << XmlText(p.name) << ": not shown, "
                  << XmlText(p.hiddenBecause) << " -->\n";
                continue;
            case Control::Slider: {
                const KdenliveScale scale = KdenliveScaleOf(p);
                // The slider range is moved into Kdenlive's shown units: valid range -50..50 with
                // slider -20..20 gives min 30, max 70 and factor 100.
                x << "    <parameter type=\"animated\" name=\"" << name << "\" default=\"" << deflt
                  << "\" min=\"" << Number(p.sliderLow + scale.shift) << "\" max=\""
                  << Number(p.sliderHigh + scale.shift) << "\" factor=\"" << Number(scale.factor)
                  << "\" decimals=\"" << p.decimals << "\"";
                if (!p.unit.empty())
                    x << " suffix=\"" << XmlText(p.unit == "px" ? " px" : p.unit) << "\"";
                x << ">\n";
                break;
            }
            case Control::Choice: {
                x << "    <parameter type=\"list\" name=\"" << name << "\" default=\"" << deflt
                  << "\" paramlist=\"";
                // Each choice's stored value, paired by position with the display names below:
                // three choices give 0;0.5;1.
                for (std::size_t c = 0; c < p.choices.size(); ++c)
                    x << (c ? ";" : "") << Number(Frei0rValue(p, static_cast<double>(c)));
                x << "\">\n        <paramlistdisplay>";
                for (std::size_t c = 0; c < p.choices.size(); ++c)
                    x << (c ? "," : "") << XmlText(p.choices[c]);
                x << "</paramlistdisplay>\n";
                break;
            }
            case Control::Checkbox:
                x << "    <parameter type=\"bool\" name=\"" << name << "\" default=\"" << deflt
                  << "\">\n";
                break;
        }
        // Closes the elements of all three shown kinds; Hidden never reaches this point.
        x << "        <name>" << XmlText(KdenliveName(p)) << "</name>\n";
        x << "        <comment>" << XmlText(KdenliveComment(p)) << "</comment>\n";
        x << "    </parameter>\n";
    }
    x << "</effect>\n";
    return x.str();
}

// Shotcut --------------------------------------------------------------------------

std::vector<const EditorParam*> Shown(const std::vector<EditorParam>& params, Control control) {
    // Keeps frei0r order and points into params, so the result is valid only while params is
    // unchanged.
    std::vector<const EditorParam*> shown;
    for (const EditorParam& p : params)
        if (p.control == control) shown.push_back(&p);
    return shown;
}

std::string ShotcutMeta(const std::vector<EditorParam>& params) {
    // Only sliders are keyframable, and their curve bounds are given as stored 0..1 values of the
    // slider's ends, not in the effect's units.
    const auto sliders = Shown(params, Control::Slider);
    std::ostringstream q;
    q << "// " << kGeneratedNote << "\n";
    q << "import QtQuick 2.0\nimport org.shotcut.qml 1.0\n\n";
    q << "Metadata {\n";
    q << "    type: Metadata.Filter\n";
    q << "    name: " << QmlString(identity::kName) << "\n";
    q << "    keywords: 'heat haze shimmer mirage distortion noise wind fire smoke "
      << "quivera'\n";
    q << "    mlt_service: " << QmlString(kService) << "\n";
    q << "    objectName: 'quivera'\n";
    q << "    qml: 'ui.qml'\n\n";
    q << "    keyframes {\n";
    q << "        allowAnimateIn: true\n        allowAnimateOut: true\n";
    q << "        simpleProperties: [";
    // simpleProperties and the Parameter list name the same sliders in the same order.
    for (std::size_t i = 0; i < sliders.size(); ++i) q << (i ? ", " : "") << Property(*sliders[i]);
    q << "]\n        parameters: [\n";
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        const EditorParam& p = *sliders[i];
        q << "            Parameter {\n";
        q << "                name: " << QmlString(p.name) << "\n";
        q << "                property: " << Property(p) << "\n";
        q << "                isCurve: true\n";
        q << "                minimum: " << Number(Frei0rValue(p, p.sliderLow)) << "\n";
        q << "                maximum: " << Number(Frei0rValue(p, p.sliderHigh)) << "\n";
        // A comma goes between Parameter items and none after the last.
        q << "            }" << (i + 1 < sliders.size() ? "," : "") << "\n";
    }
    q << "        ]\n    }\n}\n";
    return q.str();
}

// The mapping range (the valid range, not the slider range) and the count flag for toFrei0r and
// fromFrei0r, as Frei0rValue uses them: a count from 1 to 10 gives "1, 10, true".
std::string SliderArgs(const EditorParam& p) {
    return Number(p.low) + ", " + Number(p.high) + ", " + (p.count ? "true" : "false");
}

std::string ShotcutUi(const std::vector<EditorParam>& params) {
    const auto sliders = Shown(params, Control::Slider);
    const auto choices = Shown(params, Control::Choice);
    const auto checks = Shown(params, Control::Checkbox);
    // Joins item(p) over the pointers with ", ". The generic lambda lets item be the Property
    // function or the defaultFrei0r lambda.
    auto list = [](const std::vector<const EditorParam*>& of, auto item) {
        std::string s;
        for (std::size_t i = 0; i < of.size(); ++i) s += (i ? ", " : "") + item(*of[i]);
        return s;
    };
    auto defaultFrei0r = [](const EditorParam& p) {
        return Number(Frei0rValue(p, p.defaultValue));
    };
    // QML ids from kind and frei0r number, such as "slider3" and "keyframes3", which the generated
    // functions use to reach each control.
    auto id = [](const char* kind, const EditorParam& p) {
        return std::string(kind) + std::to_string(p.index);
    };

    std::ostringstream q;
    q << "// " << kGeneratedNote << "\n";
    q << "// Never set MLT's \"threads\" property here: it hands the filter strips of the frame "
         "as if\n// each were a whole frame.\n";
    q << "import QtQuick 2.12\nimport QtQuick.Controls 2.12\nimport QtQuick.Layouts 1.12\n"
         "import Shotcut.Controls 1.0 as Shotcut\n\n";
    q << "Shotcut.KeyframableFilter {\n";
    q << "    // The frei0r value (0..1) of a shown value and back. Counts are written so that "
         "the\n    // renderer's truncation gives the shown number even after a project file "
         "rounded\n    // the value to six digits, and shown as the renderer truncates "
         "them.\n";
    // toFrei0r is the JavaScript copy of Frei0rValue's slider mapping, so Shotcut stores what
    // Kdenlive stores for the same shown value.
    q << "    function toFrei0r(shown, low, high, count) {\n"
         "        return count ? shown / high : (shown - low) / (high - low);\n    }\n";
    // fromFrei0r clamps to 0..1 and maps back. A count is rounded to single precision and then
    // truncated, so 0.3 with low 1 and high 10 gives 3.7 and then 3; any other value is rounded to
    // its decimals.
    q << "    function fromFrei0r(v, low, high, count, decimals) {\n"
         "        var value = low + Math.min(Math.max(v, 0), 1) * (high - low);\n"
         "        if (count)\n            return Math.trunc(Math.fround(value));\n"
         "        var scale = Math.pow(10, decimals);\n"
         "        return Math.round(value * scale) / scale;\n    }\n";
    // Rounds to the nearest index: 0.5 with three choices gives floor(1.5) = 1, and values outside
    // 0..1 are clamped first.
    q << "    function choiceOf(v, choices) {\n"
         "        return Math.floor(Math.min(Math.max(v, 0), 1) * (choices - 1) + 0.5);\n    }\n";
    q << "    function setControls() {\n        var position = getPosition();\n"
         "        blockUpdate = true;\n";
    // Each slider reads its value at the playhead. Its keyframes button is checked only when
    // neither animate-in nor animate-out is set and the property has keyframes.
    for (const EditorParam* p : sliders) {
        q << "        " << id("slider", *p) << ".value = fromFrei0r(filter.getDouble("
          << Property(*p) << ", position), " << SliderArgs(*p) << ", " << p->decimals << ");\n";
        q << "        " << id("keyframes", *p)
          << ".checked = filter.animateIn <= 0 && filter.animateOut <= 0 && "
             "filter.keyframeCount("
          << Property(*p) << ") > 0;\n";
    }
    for (const EditorParam* p : choices)
        q << "        " << id("choice", *p) << ".currentIndex = choiceOf(filter.getDouble("
          << Property(*p) << "), " << p->choices.size() << ");\n";
    // A stored value of 0.5 or more counts as checked.
    for (const EditorParam* p : checks)
        q << "        " << id("check", *p) << ".checked = filter.getDouble(" << Property(*p)
          << ") >= 0.5;\n";
    q << "        blockUpdate = false;\n        enableControls(isSimpleKeyframesActive());\n    "
         "}\n";
    q << "    function enableControls(enabled) {\n";
    for (const EditorParam* p : sliders)
        q << "        " << id("slider", *p) << ".enabled = enabled;\n";
    q << "    }\n";
    q << "    function updateSimpleKeyframes() {\n";
    for (const EditorParam* p : sliders)
        q << "        updateFilter(" << Property(*p) << ", toFrei0r(" << id("slider", *p)
          << ".value, " << SliderArgs(*p) << "), " << id("keyframes", *p) << ", null);\n";
    q << "    }\n";
    q << "    function setDefaults() {\n";
    // Writes a stored default for every shown parameter and leaves hidden ones unset.
    for (const EditorParam& p : params)
        if (p.control != Control::Hidden)
            q << "        filter.set(" << Property(p) << ", " << defaultFrei0r(p) << ");\n";
    q << "    }\n\n";
    q << "    keyframableParameters: [" << list(sliders, Property) << "]\n";
    // One default per slider, in the same order as keyframableParameters, used alike for the
    // start, middle and end values.
    q << "    startValues: [" << list(sliders, defaultFrei0r) << "]\n";
    q << "    middleValues: [" << list(sliders, defaultFrei0r) << "]\n";
    q << "    endValues: [" << list(sliders, defaultFrei0r) << "]\n";
    // One row for Preset plus one per shown parameter. For example, 10 sliders, 1 choice and 2
    // check boxes make 14 rows and a height of 16 + 34 * 14 = 492.
    const std::size_t rows = 1 + sliders.size() + choices.size() + checks.size();
    q << "    width: 400\n    height: " << 16 + 34 * rows << "\n";
    // A new filter gets its defaults before the preset is saved and before setControls reads the
    // values back into the controls.
    q << "    Component.onCompleted: {\n        if (filter.isNew) {\n"
         "            setDefaults();\n            filter.savePreset(preset.parameters);\n"
         "        }\n        setControls();\n    }\n\n";

    // Four columns: label, control, undo button and keyframes button. Choice and check rows fill
    // the fourth with an empty Item, and Preset spans the last three.
    q << "    GridLayout {\n        anchors.fill: parent\n        anchors.margins: 8\n"
         "        columns: 4\n\n";
    q << "        Label {\n            text: qsTr('Preset')\n"
         "            Layout.alignment: Qt.AlignRight\n        }\n";
    // Preset parameters list sliders first, then choices, then check boxes, which need not be
    // frei0r order.
    q << "        Shotcut.Preset {\n            id: preset\n            parameters: ["
      << list(sliders, Property);
    for (const EditorParam* p : choices) q << ", " << Property(*p);
    for (const EditorParam* p : checks) q << ", " << Property(*p);
    q << "]\n            Layout.columnSpan: 3\n"
         "            onBeforePresetLoaded: resetSimpleKeyframes()\n"
         "            onPresetSelected: {\n                setControls();\n"
         "                initializeSimpleKeyframes();\n            }\n        }\n";
    for (const EditorParam& p : params) {
        if (p.control == Control::Hidden) continue;
        q << "\n        Label {\n            text: " << QmlString(p.name) << "\n"
          << "            Layout.alignment: Qt.AlignRight\n"
          << "            Shotcut.HoverTip { text: " << QmlString(p.description) << " }\n"
          << "        }\n";
        const std::string prop = Property(p);
        if (p.control == Control::Slider) {
            const std::string slider = id("slider", p), button = id("keyframes", p);
            // One step of the last shown decimal: 2 decimals give 0.01, and 0 gives 1.
            const std::string step = Number(std::pow(10.0, -p.decimals));
            q << "        Shotcut.SliderSpinner {\n            id: " << slider << "\n"
              << "            minimumValue: " << Number(p.sliderLow) << "\n"
              << "            maximumValue: " << Number(p.sliderHigh) << "\n"
              << "            stepSize: " << step << "\n"
              << "            decimals: " << p.decimals << "\n";
            if (!p.unit.empty())
                q << "            suffix: " << QmlString(p.unit == "px" ? " px" : p.unit) << "\n";
            q << "            onValueChanged: updateFilter(" << prop << ", toFrei0r(value, "
              << SliderArgs(p) << "), " << button << ", getPosition())\n        }\n";
            // The slider's default is given in the effect's units, unlike the stored 0..1 defaults
            // written elsewhere.
            q << "        Shotcut.UndoButton {\n            onClicked: " << slider
              << ".value = " << Number(p.defaultValue) << "\n        }\n";
            q << "        Shotcut.KeyframesButton {\n            id: " << button << "\n"
              << "            onToggled: {\n                enableControls(true);\n"
              << "                toggleKeyframes(checked, " << prop << ", toFrei0r(" << slider
              << ".value, " << SliderArgs(p) << "));\n            }\n        }\n";
        } else if (p.control == Control::Choice) {
            const std::string combo = id("choice", p);
            q << "        Shotcut.ComboBox {\n            id: " << combo << "\n"
              << "            implicitWidth: 180\n            model: [";
            for (std::size_t c = 0; c < p.choices.size(); ++c)
                q << (c ? ", " : "") << QmlString(p.choices[c]);
            // The same mapping as Frei0rValue for choices: index 2 of three stores 2 / 2 = 1.
            q << "]\n            onActivated: filter.set(" << prop << ", currentIndex / "
              << p.choices.size() - 1 << ")\n        }\n";
            // Qt emits activated only on user interaction, so setting currentIndex from code does
            // not write the property, and the undo button writes it explicitly.
            q << "        Shotcut.UndoButton {\n            onClicked: {\n"
              << "                " << combo << ".currentIndex = " << Number(p.defaultValue)
              << ";\n                filter.set(" << prop << ", " << defaultFrei0r(p)
              << ");\n            }\n        }\n        Item {\n            width: 1\n        }\n";
        } else {
            const std::string check = id("check", p);
            q << "        CheckBox {\n            id: " << check << "\n"
              << "            onClicked: filter.set(" << prop << ", checked ? 1 : 0)\n"
              << "        }\n";
            // A check box's clicked signal likewise comes only from the user, so undo sets both
            // the box and the property.
            q << "        Shotcut.UndoButton {\n            onClicked: {\n"
              << "                " << check
              << ".checked = " << (p.defaultValue != 0 ? "true" : "false")
              << ";\n                filter.set(" << prop << ", " << defaultFrei0r(p)
              << ");\n            }\n        }\n        Item {\n            width: 1\n        }\n";
        }
    }
    // Takes up the remaining height so the rows stay packed at the top.
    q << "\n        Item {\n            Layout.fillHeight: true\n        }\n    }\n\n";
    // A change to the filter re-reads the controls. A change to in, out, animate-in or animate-out
    // rewrites the simple keyframes for the new span.
    q << "    Connections {\n        function onChanged() {\n            setControls();\n"
         "        }\n        function onInChanged() {\n            updateSimpleKeyframes();\n"
         "        }\n        function onOutChanged() {\n            updateSimpleKeyframes();\n"
         "        }\n        function onAnimateInChanged() {\n"
         "            updateSimpleKeyframes();\n        }\n"
         "        function onAnimateOutChanged() {\n            updateSimpleKeyframes();\n"
         "        }\n        function onPropertyChanged(name) {\n            setControls();\n"
         "        }\n        target: filter\n    }\n\n";
    // Moving the playhead re-reads the controls, so keyframed sliders show their value at the new
    // position.
    q << "    Connections {\n        function onPositionChanged() {\n            setControls();\n"
         "        }\n        target: producer\n    }\n}\n";
    return q.str();
}

void Write(const std::filesystem::path& path, const std::string& text) {
    // Missing directories are created first. The stream is checked after close, so a failed flush
    // also throws, and main turns that into exit code 1.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace
}  // namespace quivera::frei0r::editors

int main(int argc, char** argv) {
    using namespace quivera::frei0r::editors;
    // Exit code 2 means a usage error, 1 means a failure while generating, and 0 means success.
    if (argc != 2) {
        std::cerr << "usage: make_editor_files DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        // The parameters are built and checked before any file is written, so a table error raised
        // by EditorParams leaves all three files untouched.
        const std::vector<EditorParam> params = EditorParams();
        Write(dir / "kdenlive" / "frei0r_quivera.xml", Kdenlive(params));
        Write(dir / "shotcut" / "quivera" / "meta.qml", ShotcutMeta(params));
        Write(dir / "shotcut" / "quivera" / "ui.qml", ShotcutUi(params));
    } catch (const std::exception& e) {
        std::cerr << "make_editor_files: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
