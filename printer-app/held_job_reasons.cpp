// job-state-reasons for a job held with job-hold-until.
//
// PAPPL 1.3 lists a job's reasons from its first reason bit up to
// 'warnings-detected' and so never names the last bit,
// 'job-hold-until-specified'. A job held with job-hold-until has that bit as
// its only reason, so PAPPL builds job-state-reasons with no values at all;
// libcups refuses an attribute without values, and the held job is answered
// (Print-Job, Create-Job, Get-Job-Attributes, Get-Jobs, notifications)
// without the job-state-reasons that IPP requires of every job.
//
// PAPPL builds that attribute with ippAddStrings, so the application
// provides ippAddStrings itself (the program's own definition comes before
// libcups's for every library it loads): a job-state-reasons keyword list
// with no values can only mean that single unnamed reason and is given its
// name; every call goes on to libcups's ippAddStrings. With a PAPPL that
// names every reason the empty list never occurs, and nothing changes.
#include <cstring>

#include <dlfcn.h>

#include <cups/ipp.h>

namespace {

using AddStrings = ipp_attribute_t *(*)(ipp_t *, ipp_tag_t, ipp_tag_t, const char *, int, const char *,
                                        const char *const *);

AddStrings libcupsAddStrings()
{
    static const AddStrings next = reinterpret_cast<AddStrings>(dlsym(RTLD_NEXT, "ippAddStrings"));
    return next;
}

constexpr const char *kHeldReason = "job-hold-until-specified";

}  // namespace

extern "C" ipp_attribute_t *ippAddStrings(ipp_t *ipp, ipp_tag_t group, ipp_tag_t valueTag, const char *name,
                                          int numValues, const char *language, const char *const *values)
{
    const AddStrings next = libcupsAddStrings();
    if (!next) return nullptr;
    const auto tag = static_cast<ipp_tag_t>(valueTag & IPP_TAG_CUPS_MASK);
    if (numValues == 0 && tag == IPP_TAG_KEYWORD && name && std::strcmp(name, "job-state-reasons") == 0)
        return next(ipp, group, valueTag, name, 1, language, &kHeldReason);
    return next(ipp, group, valueTag, name, numValues, language, values);
}
