#pragma once

#include "joblist/joblist.h"

#include <QString>
#include <QStringList>
#include <vector>

class Prefs;

// True when every part occurs in the name; an empty part always occurs.
bool checkpartlistInName(const QStringList& parts, const QString& name);

// The frame rate a file name announces through the frame-rate markers of the
// settings, the first marker in table order winning; "unknown" without one.
QString frameRateFromName(const QString& basename, const Prefs& prefs);

// Channel count named by the first word of a layout name ("Stereo (L R)" -> 2);
// 0 for a word that names none.
int layoutChannels(const QString& layoutName);

// The tags of each input mapping the settings name, one list per mapping, in
// mapping order. Loads each mapping into the working copy, so the last one
// loaded stays there.
std::vector<QStringList> channelTagSets(Prefs& prefs);
// The same, all in one list.
QStringList knownChannelTags(Prefs& prefs);

struct GroupOutcome {
    int ignoredOrphans = 0; // hidden by the "Ignore" policy
    std::vector<IncompleteSet> incompleteSets;
};

// One grouping pass over the whole job list, from file names and settings alone:
// multi-mono groups, roles, frame rates from names, mappings and the analysis
// state every record starts from.
GroupOutcome groupClips(JobList& todolist, const Prefs& prefs, const QStringList& channelTags);

// knownChannelTags, then groupClips.
GroupOutcome checkforgroup(JobList& todolist, Prefs& prefs);

// The orphan policies as templates store them, in the order the stem settings offer them.
const QStringList& orphanPolicies();

// The box about orphans hidden by the "Ignore" policy (count > 0).
QString orphanMessage(int count);

// The one box naming every incomplete set of a grouping pass (not empty).
QString incompleteSetsMessage(const std::vector<IncompleteSet>& sets);

// Identifies a set across grouping passes, so it is told about once.
QString incompleteSetKey(const IncompleteSet& set);
