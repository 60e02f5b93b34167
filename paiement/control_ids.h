#pragma once
// Ids of the main window's controls: stable, so that support tools and the
// end-to-end tests find a control by id.

namespace FMainId {

constexpr int Combo_Mode = 101;
constexpr int Combo_Type = 102;
constexpr int Combo_devise = 103;
constexpr int E_Montant = 104;
constexpr int E_Numero = 105;
constexpr int Check_Reponse = 106;
constexpr int E_Code = 107;
constexpr int E_Code_txt = 108;
constexpr int E_NumFacture = 109;
constexpr int Memo1 = 110;
constexpr int B_Payement = 111;
constexpr int B_Quitter = 112;
constexpr int Image1 = 113;
constexpr int GroupBox1 = 114;
constexpr int GroupBox2 = 115;
constexpr int Panel1 = 116;
constexpr int L_Mode = 117;
constexpr int L_Montant = 118;
constexpr int L_Devise = 119;
constexpr int L_Numero = 120;
constexpr int Label2 = 121;
constexpr int L_Type = 122;

}  // namespace FMainId
