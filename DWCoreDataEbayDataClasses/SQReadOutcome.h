#pragma once
// What the store reads made on this thread met while an SQReadOutcome lives: a file another
// program held (busy) or damaged pages. One question's reads are judged by what they met
// themselves, never by a note another question left on the connection, so that a store read
// after its holder let go answers for itself (a damaged one as damaged). Nested outcomes each see
// their own reads, and hand what they met on to the one around them.
//
// A store's queries answer nothing when they meet such a file; a reader that wraps them in an
// outcome tells "held" and "damaged" apart from "none" (SQCategoryDataManager::readCategories()
// does so for the manager's questions).
//
//     SQReadOutcome outcome;
//     const auto subcategories = category->sortedSubcategories();
//     if (outcome.metBusy()) ... // held by another program: not "no subcategories"
//
// One thread: an outcome sees the reads of the thread that made it.

class SQReadOutcome
{
public:
    SQReadOutcome();
    ~SQReadOutcome();
    SQReadOutcome(const SQReadOutcome&) = delete;
    SQReadOutcome& operator=(const SQReadOutcome&) = delete;

    bool metBusy() const { return m_busy; }
    bool metDamage() const { return m_damaged; }

    // Called by the connections for each statement's result code.
    static void noteResultCode(int sqliteCode);

private:
    SQReadOutcome* m_outer;
    bool m_busy = false;
    bool m_damaged = false;
};
