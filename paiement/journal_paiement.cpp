/*
 * Builds the payment journal's lines as semicolon-separated text and reads them back to find the
 * payments left open. It works on strings only: the caller appends the lines to the file and
 * supplies its end for reading. A request's line and the line that closes it share an id, and that
 * id alone pairs them. Writing and reading use the same column order, so a change to the columns
 * concerns the header, the builders and the reader together.
 */
#include "journal_paiement.h"

#include <cstdio>
#include <random>

#include "journal.h"
#include "line_trace.h"

namespace {

// The columns, the same on every line: a "demande" leaves the outcome's
// empty, a "resultat" and an "interrompu" repeat the request's, so one
// filter on the spreadsheet gives a day's payments with their outcome.
enum Colonne { cDate, cLigne, cId, cCaisse, cFacture, cType, cMode, cDevise, cMontant, cCode, cStatut, cTexte,
               // cNombre, kept last, is the number of columns: it sizes a line being built and is
               // the least a line read back must have. The order is that of ENTETE_JOURNAL.
               cDuree, cIssue, cNombre };

// `date` is the date of the line being written, not the request's: an outcome's line carries the
// time of the outcome. The five columns from cCode on stay empty for the caller to fill.
std::vector<std::string> Champs(const TDemandeJournal& d, const std::string& date, const char* ligne) {
  std::vector<std::string> champs(cNombre);
  champs[cDate] = date;
  champs[cLigne] = ligne;
  champs[cId] = d.id;
  champs[cCaisse] = d.caisse;
  champs[cFacture] = d.facture;
  champs[cType] = d.type;
  champs[cMode] = d.mode;
  champs[cDevise] = d.devise;
  champs[cMontant] = d.montant;
  return champs;
}

// A text from outside (the terminal's, the till's) can neither add a line nor
// cut one: a control character becomes a blank.
std::string Ligne(std::vector<std::string> champs) {
  for (std::string& champ : champs)
    for (char& c : champ)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return journal::Line(champs);
}

// A line of the file back into its fields, as a spreadsheet reads it.
std::vector<std::string> LireChamps(const std::string& ligne) {
  // Starts with one empty field and adds one at each separator, so "a;;b" gives three fields, the
  // second empty.
  std::vector<std::string> champs(1);
  bool entreGuillemets = false;
  for (std::size_t i = 0; i < ligne.size(); ++i) {
    const char c = ligne[i];
    if (entreGuillemets) {
      // Inside quotes a semicolon is text and a doubled quote stands for one: "a;""b""" is read as
      // the single field a;"b".
      if (c != '"') champs.back() += c;
      else if (i + 1 < ligne.size() && ligne[i + 1] == '"') champs.back() += ligne[++i];
      else entreGuillemets = false;
    } else if (c == '"') {
      entreGuillemets = true;
    } else if (c == ';') {
      champs.emplace_back();
    } else {
      champs.back() += c;
    }
  }
  return champs;
}

std::vector<std::string> Lignes(const std::string& texte) {
  std::vector<std::string> lignes;
  std::size_t debut = 0;
  for (auto fin = texte.find("\r\n"); fin != std::string::npos; fin = texte.find("\r\n", debut)) {
    lignes.push_back(texte.substr(debut, fin - debut));
    debut = fin + 2;
  }
  return lignes;  // a last line without its CR LF was not written whole
}

}  // namespace

TDateHeure HeureLocale() {
  const TraceTime t = line_trace_face::Now();
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

const char* TexteIssue(TIssue issue) {
  switch (issue) {
    case TIssue::accepte: return "accepte";
    case TIssue::refuse: return "refuse";
    case TIssue::non_envoye: return "non envoye";
    case TIssue::issue_inconnue: return "issue inconnue";
    case TIssue::annule: return "annule";
  }
  // Reached only by a value outside the enumeration, which gets the cautious text.
  return "issue inconnue";
}

// The order of the tests matters: an accepted response decides alone, and an acknowledgement
// outweighs an error. Acknowledged, no response, driver error gives issue_inconnue, not
// non_envoye, since the terminal had the request. `stat` is read only with a response.
TIssue IssuePaiement(bool acquittee, bool reponse, char stat, bool erreur) {
  if (reponse) return stat == '0' ? TIssue::accepte : TIssue::refuse;
  if (acquittee) return TIssue::issue_inconnue;
  return erreur ? TIssue::non_envoye : TIssue::annule;
}

std::string FichierJournal(const TDateHeure& heure) {
  return journal::FileName("paiement-journal", heure.annee, heure.mois);
}

std::string DateJournal(const TDateHeure& heure) {
  return journal::Date(heure.annee, heure.mois, heure.jour, heure.heure, heure.minute, heure.seconde);
}

std::string NouvelId(const TDateHeure& heure) {
  std::random_device aleas;
  char texte[48];
  // Gives for example "20261218-100203-0a1b2c3d"; the random part separates two payments begun in
  // the same second.
  std::snprintf(texte, sizeof texte, "%04d%02d%02d-%02d%02d%02d-%08x", heure.annee, heure.mois, heure.jour,
                heure.heure, heure.minute, heure.seconde, static_cast<unsigned>(aleas()));
  return texte;
}

// JournalALignes compares a whole line with this text, so changing it makes a file that holds only
// the former header count as having lines.
const char* const ENTETE_JOURNAL = "date;ligne;id;caisse;facture;type;mode;devise;montant;code;statut;texte;duree;issue\r\n";

std::string LigneDemande(const TDemandeJournal& demande) {
  return Ligne(Champs(demande, demande.date, "demande"));
}

std::string LigneResultat(const TDemandeJournal& demande, const std::string& date, int code, const std::string& statut,
                          const std::string& texte, double secondes, TIssue issue) {
  auto champs = Champs(demande, date, "resultat");
  champs[cCode] = std::to_string(code);
  champs[cStatut] = statut;
  champs[cTexte] = texte;
  char duree[32];
  std::snprintf(duree, sizeof duree, "%.1f", secondes < 0 ? 0.0 : secondes);
  champs[cDuree] = duree;
  // Only this field is converted: 12.34 s becomes "12.3", then "12,3", while points in the other
  // fields stay.
  for (char& c : champs[cDuree])
    if (c == '.') c = ',';  // the spreadsheet's decimal separator
  champs[cIssue] = TexteIssue(issue);
  return Ligne(champs);
}

// Closes the request as a result would, so the next start does not report it again. Code, status,
// text and duration stay empty, as nobody knows them.
std::string LigneInterrompu(const TDemandeJournal& demande, const std::string& date) {
  auto champs = Champs(demande, date, "interrompu");
  champs[cIssue] = TexteIssue(TIssue::issue_inconnue);
  return Ligne(champs);
}

std::vector<TDemandeJournal> DemandesSansResultat(const std::string& fin, bool debutDuFichier) {
  std::vector<std::string> lignes = Lignes(fin);
  // When the text starts inside the file, its first line may be cut, so it is dropped even if it
  // happens to be whole.
  if (!debutDuFichier && !lignes.empty()) lignes.erase(lignes.begin());
  std::vector<TDemandeJournal> ouvertes;
  for (const std::string& ligne : lignes) {
    const auto champs = LireChamps(ligne);
    if (champs.size() < cNombre) continue;
    if (champs[cLigne] == "demande") {
      // Follows the field order of TDemandeJournal, id before date, which is not the column order.
      ouvertes.push_back({champs[cId], champs[cDate], champs[cCaisse], champs[cFacture], champs[cType], champs[cMode],
                          champs[cDevise], champs[cMontant]});
    } else if (champs[cLigne] == "resultat" || champs[cLigne] == "interrompu") {
      // With requests A and B followed by a result for A, only B remains. An id whose request lies
      // before the text read removes nothing.
      std::erase_if(ouvertes, [&](const TDemandeJournal& d) { return d.id == champs[cId]; });
    }
  }
  return ouvertes;
}

bool JournalALignes(const std::string& texte) {
  const auto lignes = Lignes(texte);
  // A single line counts unless it is exactly the header; an empty text, as from a month without
  // payments, gives false.
  return lignes.size() > 1 || (lignes.size() == 1 && lignes[0] + "\r\n" != ENTETE_JOURNAL);
}
