#include "joblist/joblist.h"

int indexOf(const JobList& todolist, const ClipInfo* clip)
{
    for (size_t i = 0; i < todolist.size(); ++i) {
        if (todolist[i].get() == clip)
            return static_cast<int>(i);
    }
    return -1;
}
