/*
 * Forwards each event of a run to a small fixed set of reporters, one after another on the calling
 * thread. Only the pointers are stored, so the reporters must outlive the list, and none may be
 * null because every event calls through them.
 */
#include "runner/reporter.hpp"

#include "runner/services/fatal_stop.hpp"

namespace vyra_runner {

ReporterList::ReporterList(std::initializer_list<Reporter*> reporters) {
    // Checked before anything is copied: a fifth reporter would be written past the end of the
    // four-element array.
    if (reporters.size() > capacity) fatalStop("too many reporters");
    for (Reporter* reporter : reporters)
        reporters_[size_++] = reporter;
}

void ReporterList::runStarting(std::size_t check_count) {
    for (Reporter* reporter : all())
        reporter->runStarting(check_count);
}
void ReporterList::checkStarting(const CheckInfo& check) {
    for (Reporter* reporter : all())
        reporter->checkStarting(check);
}
void ReporterList::checkBodyReturned(const CheckInfo& check, const CheckResult& result) {
    for (Reporter* reporter : all())
        reporter->checkBodyReturned(check, result);
}
void ReporterList::checkEnded(const CheckInfo& check, const CheckOutcome& outcome) {
    for (Reporter* reporter : all())
        reporter->checkEnded(check, outcome);
}
void ReporterList::runEnded(const RunTotals& totals) {
    for (Reporter* reporter : all())
        reporter->runEnded(totals);
}

}  // namespace vyra_runner
