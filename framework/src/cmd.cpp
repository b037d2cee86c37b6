/*
 * Matches command ids to handlers: a CommandTable searches its id ranges from the newest entry to
 * the oldest, to run a command or, when given a CCmdUI, to set its state. An entry that lacks the
 * needed handler is passed over, so an older one can still answer.
 */
#include "framework/cmd.h"

CommandTable::Entry& CommandTable::Add(UINT first, UINT last) {
    auto entry = std::make_unique<Entry>();
    entry->first = first;
    entry->last = last;
    m_entries.push_back(std::move(entry));
    // The vector holds pointers, so this reference stays valid when later entries make it grow.
    return *m_entries.back();
}

bool CommandTable::Dispatch(UINT id, CCmdUI* update) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const auto& entry = *it;
        if (id < entry->first || id > entry->last) continue;
        if (update) {
            if (entry->update) {
                entry->update(update);
            } else if (!entry->execute) {
                continue;
            } else {
                update->Enable(true);
            }
            return true;
        }
        if (!entry->execute) continue;
        // A command that its own rule disables is not run, whichever way it arrives.
        if (entry->update) {
            CCmdUI probe;
            probe.m_nID = id;
            entry->update(&probe);
            // True means handled, so the caller does not offer the disabled command to another
            // target.
            if (!probe.m_bEnabled) return true;
        }
        entry->execute(id);
        return true;
    }
    return false;
}

void CCmdTarget::BeginWaitCursor() {
    m_hOldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void CCmdTarget::EndWaitCursor() {
    SetCursor(m_hOldCursor ? m_hOldCursor : LoadCursor(nullptr, IDC_ARROW));
    m_hOldCursor = nullptr;
}

bool IsCommandEnabled(CCmdTarget* route, UINT id) {
    CCmdUI probe;
    probe.m_nID = id;
    // An id that nothing on the route answers counts as disabled.
    if (!route || !route->OnCmdMsg(id, &probe)) return false;
    return probe.m_bEnabled;
}
