/*
 * Finds, copies and thins out the records of a job list while keeping its two kinds of
 * cross-reference valid: member pointers and stem-master indices.
 */
#include "joblist/joblist.h"

#include <unordered_map>

int indexOf(const JobList& todolist, const ClipInfo* clip)
{
    for (size_t i = 0; i < todolist.size(); ++i) {
        if (todolist[i].get() == clip)
            return static_cast<int>(i);
    }
    return -1;
}

JobList cloneJobList(const JobList& todolist)
{
    JobList copy;
    copy.reserve(todolist.size());
    // Maps each record to its copy. It is filled completely before members are redirected, because
    // a head's members can stand after it in the list.
    std::unordered_map<const ClipInfo*, ClipInfo*> moved;
    for (const auto& clip : todolist) {
        copy.push_back(std::make_unique<ClipInfo>(*clip));
        moved.emplace(clip.get(), copy.back().get());
    }
    for (auto& clip : copy) {
        for (ClipInfo*& member : clip->children) {
            const auto found = moved.find(member);
            // A member outside the list stays where it is: only read, never changed.
            if (found != moved.end())
                member = found->second;
        }
    }
    return copy;
}

void keepOnly(JobList& todolist, const std::unordered_set<const ClipInfo*>& keep)
{
    std::vector<int> moved(todolist.size(), -1);
    JobList kept;
    for (size_t i = 0; i < todolist.size(); ++i) {
        if (keep.count(todolist[i].get())) {
            moved[i] = int(kept.size());
            kept.push_back(std::move(todolist[i]));
        }
    }
    // Keeping entries 0 and 2 of four gives moved = {0, -1, 1, -1}: master 2 becomes 1, master 1
    // becomes -1.
    for (auto& clip : kept) {
        if (clip->myStemMaster >= 0)
            clip->myStemMaster
                = size_t(clip->myStemMaster) < moved.size() ? moved[size_t(clip->myStemMaster)] : -1;
    }
    todolist = std::move(kept);
}
