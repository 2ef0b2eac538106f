// The factory contents of the settings: the template values, the delivery
// presets, the channel mappings and the built-in channel layouts.
#include "settings/prefs.h"

namespace {

// All six values are strings in a fixed order, so the compiler cannot catch two that are swapped.
// They are stored as text and keep their spelling, "+8" or "-1.0"; plotInput reads M, S and DIFF
// back as numbers. The three fields after them are the same for every factory preset.
Json preset(const char* db, const char* m, const char* s, const char* lra, const char* tp, const char* diff)
{
    Json record = Json::object();
    record["DB"] = db;
    record["M"] = m;
    record["S"] = s;
    record["LRA"] = lra;
    record["TP"] = tp;
    record["DIFF"] = diff;
    record["maxcorrection"] = "20";
    record["warnMono"] = false;
    record["gated"] = false;
    return record;
}

// Each pair is a channel name and the tag stored under it. A name given twice would keep the later
// tag.
Json mapping(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Json record = Json::object();
    for (const auto& [key, tag] : entries)
        record[key] = tag;
    return record;
}

// Keyed by channel count as text, plus one entry for video. The names for 6, 8, 10 and video are
// spelled exactly like keys of layoutTable, so renaming a layout there means renaming it here.
Json channelLayoutNames()
{
    return Json {{"2", "stereo (L R)"}, {"6", "5.1 ITU (L R C LFE Ls Rs)"},
        {"8", "7.1 DTS1 (L C R Ls Rs Lr Rr LFE)"}, {"10", "7.1.2 PT (L C R Ls Rs Lsr Rsr LFE Lts Rts)"},
        {"video", "Stereo (L R)"}};
}

// The values are keys of factoryMappings, so a mapping renamed in one place has to be renamed in
// the other.
Json factoryMappingNames()
{
    return Json {{"2", "2.0"}, {"6", "5.1"}, {"8", "7.1"}, {"10", "7.1.2"}};
}

} // namespace

// None of these keys occurs in factoryTemplate; the two sets stay apart, and a new setting belongs
// in one of them.
QStringList Prefs::preferenceKeys()
{
    return {QStringLiteral("version"), QStringLiteral("templatepath"), QStringLiteral("FFmpeg"),
        QStringLiteral("FFprobe"), QStringLiteral("template"), QStringLiteral("presetpath"),
        QStringLiteral("presetlist")};
}

// Builds a fresh object on each call, so a caller may change its copy. Types matter to readers:
// skipstart and skipend are text that plotInput parses, while the switches are real booleans.
Json Prefs::factoryTemplate()
{
    Json t = Json::object();
    t["colorsystem"] = "25";
    t["fbsfromfilename"] = true;
    // No tag in this group is contained in another, as each starts with its only underscore and
    // then its rate. A changed tag should keep that, or a search for one could also hit the other.
    t["fps23976"] = "_23.976fps";
    t["fps24"] = "_24fps";
    t["fps25"] = "_25fps";
    t["fps30"] = "_30fps";
    t["fps2997"] = "_29.97fps";
    t["fps2997d"] = "_29.97dffps";
    t["fps47952"] = "_47.952fps";
    t["fps48"] = "_48fps";
    t["fps50"] = "_50fps";
    t["fps5994"] = "_59.94fps";
    // Must differ from the 59.94 tag, which grouping tries first; same pattern as 29.97.
    t["fps5994d"] = "_59.94dffps";
    t["fps60"] = "_60fps";
    t["lastloc"] = "";
    t["lastinputloc"] = "";
    t["testmodus"] = false;
    t["sourceSub"] = true;
    t["retainSub"] = false;
    t["exportTxt"] = true;
    t["openreport"] = true;
    t["onlyfatal"] = true;
    t["exportLocators"] = false;
    t["skipstart"] = "0";
    t["skipend"] = "0";
    t["addmixdown"] = true;
    t["stereoalwayspoly"] = true;
    t["addmappingname"] = true;
    t["skipexisting"] = true;
    t["placeinsub"] = true;
    t["overwriteExisting"] = true;
    t["zip"] = false;
    // Seventeen entries in all: the first two on, the other fifteen off.
    Json patch = Json::array({true, true});
    for (int i = 0; i < 15; ++i)
        patch.push_back(false);
    t["patchlist"] = patch;
    t["mainPos"] = Json::array({22, 22, 820, 1420});
    t["columnwidth"] = Json::array({459, 92, 92, 64, 44, 40, 63, 74, 106, 109, 99, 98});
    t["preset"] = "AES";
    // Repeats the values of the "AES" record in factoryPresets, the preset named just above.
    // Change one and the other must follow, or the name and the values in force would disagree.
    Json dict = preset("-24", "", "", "", "-1", "0.5");
    // The template's copy has no gated key at all, whereas every record in factoryPresets carries
    // it as false.
    dict.erase("gated");
    t["presetDict"] = dict;
    // Input and output start from equal but separate objects, so editing one side leaves the other
    // alone.
    t["inputmapping"] = factoryMappingNames();
    t["outputmapping"] = factoryMappingNames();
    t["inputmappingDict"] = Json::object();
    t["outputmappingDict"] = Json::object();
    t["polyInputName"] = channelLayoutNames();
    t["polyOutputName"] = channelLayoutNames();
    // Has to match an entry of outformatlist letter for letter; here it is the first.
    t["outformat"] = "24 bits Wave interleaved";
    t["outformatlist"] = Json::array({"24 bits Wave interleaved", "24 bits Wave (multi) mono",
        "32 bits Wave interleaved", "32 bits Wave (multi) mono", "Inbetween"});
    t["applytoother"] = false;
    t["measureonly"] = "_PM_Nearfield";
    t["dialoguestem"] = "DX, DIA, DIAL";
    t["nocorrectionif"] = false;
    t["nocorrection"] = "_Theatrical";
    t["nocorrection_if_not"] = "";
    t["orphanpolicy"] = "Measure & correct";
    t["valuestofilename"] = false;
    t["latency"] = "0";
    return t;
}

// The arguments run DB, M, S, LRA, TP, DIFF. The record for Austria, Germany and Switzerland thus
// reads -23, M +8, S +3, LRA 15, TP -1.0 and DIFF 1.0. The record's name is its key, so assigning
// the same name twice would silently replace the first.
Json Prefs::factoryPresets()
{
    Json p = Json::object();
    p["Adstream UK and Ireland"] = preset("-23", "", "", "", "-1.0", "0.5");
    p["Austria, Germany, Switzerland"] = preset("-23", "+8", "+3", "15", "-1.0", "1.0");
    p["CBC Canada"] = preset("-24", "", "", "", "-1.0", "1.0");
    p["Finland"] = preset("-23", "", "", "", "-3.0", "1.0");
    p["FOX_US"] = preset("-24", "+8", "+2", "15", "-1.0", "1.0");
    p["France"] = preset("-23", "", "", "", "-3.0", "0.3");
    p["Italy_TV Online (secondi inesatti)"] = preset("-24", "", "+3", "", "-2.0", "0.3");
    p["Italy_TV Online CSS"] = preset("-24", "", "", "", "-2.0", "0.3");
    p["Netherlands Commercial"] = preset("-23", "", "+5", "", "-1.0", "0.3");
    p["Netherlands Belgium long form"] = preset("-23", "+8", "", "", "-1.0", "1.0");
    p["Poland"] = preset("-23", "", "", "", "-2.0", "1.0");
    p["Spain"] = preset("-20", "", "", "", "-1.0", "1.0");
    p["Internet"] = preset("-16", "", "", "11", "-1.5", "0.5");
    p["EBU R128"] = preset("-23", "", "", "", "-1", "0.5");
    p["EBU R128 S1 (S)"] = preset("-23", "", "-18", "", "-1", "0.5");
    p["EBU R128 S1 (M)"] = preset("-23", "-15", "", "", "-1", "0.5");
    p["Portaria 354"] = preset("-23", "", "", "15", "-2", "0.5");
    p["ITU-R BS 1770-4"] = preset("-24", "", "", "", "-2", "0.5");
    p["ITU-R BS 1770-2&3"] = preset("-24", "", "", "", "-2", "0.5");
    p["ATSC A-85"] = preset("-24", "", "", "", "-2", "0.5");
    p["ITU-R BS 1770"] = preset("-24", "", "", "", "-2", "0.5");
    p["ARIB TR-B32"] = preset("-24", "", "", "", "-1", "0.5");
    p["AGCOM 219-9-CSP"] = preset("-24", "", "", "", "-2", "0.5");
    p["OP-59"] = preset("-24", "", "", "", "-2", "0.5");
    p["AES"] = preset("-24", "", "", "", "-1", "0.5");
    p["Spotify"] = preset("-14", "", "", "", "0", "0.5");
    p["Youtube"] = preset("-14", "", "", "", "0", "0.5");
    return p;
}

// The keys are the names that factoryMappingNames hands out per channel count. Each larger mapping
// repeats the smaller one and adds to it, so a change to a shared channel has to be made in all of
// them.
Json Prefs::factoryMappings()
{
    Json m = Json::object();
    m["2.0"] = mapping({{"L", "L"}, {"R", "R"}});
    m["5.1"] = mapping({{"L", "L"}, {"R", "R"}, {"C", "C"}, {"LFE", "LFE"}, {"Ls", "Ls"}, {"Rs", "Rs"}});
    // Lb and Rb are the only names here that carry a different tag; the others map to themselves.
    m["7.1"] = mapping({{"L", "L"}, {"R", "R"}, {"C", "C"}, {"LFE", "LFE"}, {"Ls", "Ls"}, {"Rs", "Rs"},
        {"Lb", "Rsl"}, {"Rb", "Rss"}});
    m["7.1.2"] = mapping({{"L", "L"}, {"R", "R"}, {"C", "C"}, {"LFE", "LFE"}, {"Ls", "Ls"}, {"Rs", "Rs"},
        {"Lb", "Rsl"}, {"Rb", "Rss"}, {"Lts", "Lts"}, {"Rts", "Rts"}});
    return m;
}

// Maps a layout's name to its channels in order, where the position in the array is the channel's
// index. LFE, for example, is index 3 in 5.1 ITU but index 5 in 5.1 FILM, so reordering an array
// reassigns channels. The array's length is the channel count.
Json Prefs::layoutTable()
{
    // The 8-channel layouts store their back pair as Lr Rr whatever the name
    // calls it; the 10-channel ones keep Lsr Rsr.
    Json t = Json::object();
    t["Mono"] = Json::array({"L"});
    t["Stereo (L R)"] = Json::array({"L", "R"});
    t["5.1 DTS (L R Ls Rs C LFE)"] = Json::array({"L", "R", "Ls", "Rs", "C", "LFE"});
    t["5.1 ITU (L R C LFE Ls Rs)"] = Json::array({"L", "R", "C", "LFE", "Ls", "Rs"});
    t["5.1 FILM (L C R Ls Rs LFE)"] = Json::array({"L", "C", "R", "Ls", "Rs", "LFE"});
    t["7.1 DTS1 (L C R Ls Rs Lr Rr LFE)"] = Json::array({"L", "C", "R", "Ls", "Rs", "Lr", "Rr", "LFE"});
    t["7.1 DTS2 (L R C LFE Ls Rs Lr Rr)"] = Json::array({"L", "R", "C", "LFE", "Ls", "Rs", "Lr", "Rr"});
    // Same array as 7.1 DTS1; only the name differs. In the same way DTS2, Dolby2 and SDDS2 share
    // one order.
    t["7.1 Dolby1 (L C R Ls Rs Lb Rb LFE)"] = Json::array({"L", "C", "R", "Ls", "Rs", "Lr", "Rr", "LFE"});
    t["7.1 Dolby2 (L R C LFE Ls Rs Lb Rb)"] = Json::array({"L", "R", "C", "LFE", "Ls", "Rs", "Lr", "Rr"});
    // Lc and Rc are stored as Lr and Rr here, at index 1 and 3, between the front channels.
    t["7.1 SDDS1 (L Lc C Rc R Ls Rs LFE)"] = Json::array({"L", "Lr", "C", "Rr", "R", "Ls", "Rs", "LFE"});
    t["7.1 SDDS2 (L R C LFE Ls Rs Lc Rc)"] = Json::array({"L", "R", "C", "LFE", "Ls", "Rs", "Lr", "Rr"});
    // The pair named Lsr Rsr comes before Ls Rs and is stored as Lr Rr; the 7.1.2 NM layout has
    // the same order but keeps the names.
    t["7.1 NM (L R C LFE Lsr Rsr Ls Rs)"] = Json::array({"L", "R", "C", "LFE", "Lr", "Rr", "Ls", "Rs"});
    t["7.1.2 PT (L C R Ls Rs Lsr Rsr LFE Lts Rts)"]
        = Json::array({"L", "C", "R", "Ls", "Rs", "Lsr", "Rsr", "LFE", "Lts", "Rts"});
    t["7.1.2 LR (L R C LFE Ls Rs Lsr Rsr Lts Rts)"]
        = Json::array({"L", "R", "C", "LFE", "Ls", "Rs", "Lsr", "Rsr", "Lts", "Rts"});
    t["7.1.2 NM (L R C LFE Lsr Rsr Ls Rs Lts Rts)"]
        = Json::array({"L", "R", "C", "LFE", "Lsr", "Rsr", "Ls", "Rs", "Lts", "Rts"});
    return t;
}
