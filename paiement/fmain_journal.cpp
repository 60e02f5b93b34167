// The window's payment journal: the request's line before the terminal hears
// of the payment, the outcome's line when the till's result is written, and
// at start the requests an earlier run left without an outcome.

#include "files.h"
#include "fmain.h"
#include "journal.h"
#include "masque_carte.h"

namespace {

// Enough for the last hundreds of payments: only the last ones can be open.
constexpr std::size_t kFinLue = 64 * 1024;

TDateHeure MoisPrecedent(TDateHeure heure) {
  if (--heure.mois == 0) {
    heure.mois = 12;
    --heure.annee;
  }
  return heure;
}

std::string SansBlancsAutour(const std::string& texte) {
  const auto debut = texte.find_first_not_of(' ');
  if (debut == std::string::npos) return {};
  return texte.substr(debut, texte.find_last_not_of(' ') - debut + 1);
}

}  // namespace

void TFMain::RepriseJournal() {
  if (REPERTOIRE_COURANT.empty()) return;
  const TDateHeure maintenant = HORLOGE.heure();
  std::string chemin = NativePath(CheminJournal(FichierJournal(maintenant)));
  std::string fin = journal::Tail(chemin, kFinLue);
  // A payment begun on the last evening of a month is in that month's file.
  if (!JournalALignes(fin)) {
    chemin = NativePath(CheminJournal(FichierJournal(MoisPrecedent(maintenant))));
    fin = journal::Tail(chemin, kFinLue);
  }
  for (const TDemandeJournal& demande : DemandesSansResultat(fin, fin.size() < kFinLue)) {
    const bool note = journal::Append(chemin, ENTETE_JOURNAL, LigneInterrompu(demande, DateJournal(maintenant)));
    Log("Paiement interrompu : facture " + demande.facture + ", montant " + demande.montant + " " + demande.devise +
        ", demandé le " + demande.date);
    Log("Vérifier le dernier ticket du TPE (duplicata) avant de refaire ce paiement");
    if (!note) Log("Journal des paiements : écriture impossible");
  }
}

bool TFMain::DemandeJournal() {
  if (REPERTOIRE_COURANT.empty()) return true;
  // A payment still under way (interactive mode) is left for this one.
  ResultatJournal(Erreur_Generale);
  const TDateHeure maintenant = HORLOGE.heure();
  TPaiementJournal paiement;
  paiement.demande = {NouvelId(maintenant),
                      DateJournal(maintenant),
                      std::to_string(LecteurCB1->NumCaisse()),
                      MasqueCarte(FactureEcrite()),
                      std::string(1, LecteurCB1->TypePaye()),
                      std::string(1, LecteurCB1->Mode()),
                      TLecteurCB::GETDEVISECODETXT(LecteurCB1->Devise()),
                      LecteurCB1->MONTANT_TRAME()};
  paiement.fichier = FichierJournal(maintenant);
  if (!journal::Append(NativePath(CheminJournal(paiement.fichier)), ENTETE_JOURNAL, LigneDemande(paiement.demande)))
    return false;
  paiement.debut = HORLOGE.chrono();
  PAIEMENT_JOURNAL = std::move(paiement);
  return true;
}

void TFMain::ResultatJournal(std::int32_t code) {
  if (!PAIEMENT_JOURNAL) return;
  const TPaiementJournal paiement = std::move(*PAIEMENT_JOURNAL);
  PAIEMENT_JOURNAL.reset();
  const TIssue issue = IssuePaiement(paiement.acquittee, paiement.reponse, LecteurCB1->Stat(), paiement.erreur);
  // The cashier tells on screen a payment that cannot have been charged from
  // one that may have been.
  if (issue == TIssue::non_envoye) Log("Paiement non envoyé : le TPE n'a pas reçu la demande");
  if (issue == TIssue::issue_inconnue)
    Log("Issue inconnue : vérifier le dernier ticket du TPE (duplicata) avant de refaire ce paiement");
  const std::string statut = paiement.reponse ? std::string(1, LecteurCB1->Stat()) : std::string();
  const std::string texte = paiement.reponse ? SansBlancsAutour(ReponseEcrite()) : std::string();
  const double secondes = std::chrono::duration<double>(HORLOGE.chrono() - paiement.debut).count();
  const std::string ligne =
      LigneResultat(paiement.demande, DateJournal(HORLOGE.heure()), code, statut, texte, secondes, issue);
  // Not on the disk: the next start takes the payment for an interrupted one.
  if (!journal::Append(NativePath(CheminJournal(paiement.fichier)), ENTETE_JOURNAL, ligne))
    Log("Journal des paiements : écriture impossible");
}
