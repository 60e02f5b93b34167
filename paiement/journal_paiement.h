#pragma once
// The payment journal: one line "demande" on the disk before the first byte
// of a payment goes to the terminal, one line "resultat" when its outcome is
// known, so a payment the till never heard the end of (a paiement killed, a
// power cut) is still known at the next start, and a shop can reconcile its
// day with the bank's statement. One file a month beside the program,
// "paiement-journal-AAAA-MM.csv", every line with the same columns so a
// spreadsheet lines them up; a "resultat" goes into the file of its
// "demande", whatever the month when it ends.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct TDateHeure {
  int annee = 0, mois = 0, jour = 0, heure = 0, minute = 0, seconde = 0;
};

// The shop's wall clock.
TDateHeure HeureLocale();

// The clocks of the journal, so tests choose the day and the time a payment takes.
struct THorloge {
  std::function<TDateHeure()> heure = HeureLocale;  // the journal's dates and file names
  std::function<std::chrono::steady_clock::time_point()> chrono = std::chrono::steady_clock::now;  // durations
};

// How a payment ended, for the one who reconciles.
enum class TIssue {
  accepte,         // the terminal answered with status "0"
  refuse,          // the terminal answered with another status
  non_envoye,      // the terminal never acknowledged the request: it cannot have been charged
  issue_inconnue,  // acknowledged, then no answer: it may have been charged
  annule,          // closed by the user before the terminal acknowledged the request
};
const char* TexteIssue(TIssue issue);

// `acquittee`: the terminal acknowledged the request frame; `reponse`: its
// response frame was accepted, with status `stat`; `erreur`: a driver error
// ended the payment (otherwise the user did, or a new payment).
TIssue IssuePaiement(bool acquittee, bool reponse, char stat, bool erreur);

// What the journal keeps of a request, as it went to the terminal.
struct TDemandeJournal {
  std::string id, date;
  std::string caisse, facture, type, mode, devise, montant;
};

// The file's name for the month of `heure`, and the fields' texts.
std::string FichierJournal(const TDateHeure& heure);
std::string DateJournal(const TDateHeure& heure);  // "18/12/2026 10:02:03"
// Unique to one payment: its date and time, and a random part.
std::string NouvelId(const TDateHeure& heure);

extern const char* const ENTETE_JOURNAL;  // the header line, CR LF included
std::string LigneDemande(const TDemandeJournal& demande);
std::string LigneResultat(const TDemandeJournal& demande, const std::string& date, int code, const std::string& statut,
                          const std::string& texte, double secondes, TIssue issue);
std::string LigneInterrompu(const TDemandeJournal& demande, const std::string& date);

// The journal's end as read back: the requests that have neither a
// "resultat" nor an "interrompu" line after them. A first line cut by the
// tail is ignored.
std::vector<TDemandeJournal> DemandesSansResultat(const std::string& fin, bool debutDuFichier);
// True when the text holds a line beyond the header.
bool JournalALignes(const std::string& texte);
