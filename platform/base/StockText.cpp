/*
 * Looks up the platform's fixed words in the calling thread's UI language. A constexpr table holds
 * one row per StockWord and one column per supported language. The enum's value indexes the row,
 * and a compile-time check keeps that index exact. LanguageOf picks the column from the primary
 * language, with English as the fallback. The two-argument overload fills the first "%1" of the
 * looked-up text.
 */
#include "base/StockText.h"

#include "base/Resources.h"
#include "base/UiLanguage.h"

#include <array>
#include <cstddef>

namespace platform {

namespace {

// The order of these columns fixes the order of the texts in every row of kWords: English first,
// then German, French, Italian and Spanish. Languages_ is the column count and so the size of
// Row::text.
enum Language { English, German, French, Italian, Spanish, Languages_ };

// The row repeats its word beside the texts only so that InOrder can check it against the row's
// position; lookups never read it.
struct Row {
    StockWord word;
    std::array<const char*, Languages_> text;
};

// One row a word, in the order of StockWord: the languages side by side.
constexpr Row kWords[] = {
    {StockWord::Ok, {"OK", "OK", "OK", "OK", "Aceptar"}},
    {StockWord::Cancel, {"Cancel", "Abbrechen", "Annuler", "Annulla", "Cancelar"}},
    {StockWord::Yes, {"&Yes", "&Ja", "&Oui", "&Sì", "&Sí"}},
    {StockWord::No, {"&No", "&Nein", "&Non", "&No", "&No"}},
    {StockWord::Abort, {"&Abort", "&Abbrechen", "&Abandonner", "&Interrompi", "&Anular"}},
    {StockWord::Retry, {"&Retry", "&Wiederholen", "&Réessayer", "&Riprova", "&Reintentar"}},
    {StockWord::Ignore, {"&Ignore", "&Ignorieren", "&Ignorer", "&Ignora", "&Omitir"}},
    {StockWord::TryAgain, {"&Try Again", "&Wiederholen", "&Réessayer", "&Riprova", "&Reintentar"}},
    {StockWord::Continue, {"&Continue", "&Weiter", "&Continuer", "&Continua", "&Continuar"}},
    {StockWord::Apply, {"&Apply", "Ü&bernehmen", "&Appliquer", "&Applica", "&Aplicar"}},

    {StockWord::From, {"From:", "Von:", "De :", "Da:", "De:"}},
    {StockWord::To, {"To:", "An:", "À :", "A:", "Para:"}},
    {StockWord::Cc, {"Cc:", "Cc:", "Cc :", "Cc:", "CC:"}},
    {StockWord::Bcc, {"Bcc:", "Bcc:", "Cci :", "Ccn:", "CCO:"}},
    {StockWord::Sent, {"Sent:", "Gesendet:", "Envoyé :", "Inviato:", "Enviado:"}},
    {StockWord::Received, {"Received:", "Empfangen:", "Reçu :", "Ricevuto:", "Recibido:"}},
    {StockWord::Created, {"Created:", "Erstellt:", "Créé :", "Creato:", "Creado:"}},
    {StockWord::Modified, {"Modified:", "Geändert:", "Modifié :", "Modificato:", "Modificado:"}},
    {StockWord::Subject, {"Subject:", "Betreff:", "Objet :", "Oggetto:", "Asunto:"}},
    {StockWord::MessagePage, {"Message", "Nachricht", "Message", "Messaggio", "Mensaje"}},
    {StockWord::AttachmentsPage,
     {"Attachments (%1)", "Anlagen (%1)", "Pièces jointes (%1)", "Allegati (%1)", "Datos adjuntos (%1)"}},
    {StockWord::PropertiesPage,
     {"Properties (%1)", "Eigenschaften (%1)", "Propriétés (%1)", "Proprietà (%1)", "Propiedades (%1)"}},
    {StockWord::NameColumn, {"Name", "Name", "Nom", "Nome", "Nombre"}},
    {StockWord::SizeColumn, {"Size", "Größe", "Taille", "Dimensione", "Tamaño"}},
    {StockWord::PropertyColumn, {"Property", "Eigenschaft", "Propriété", "Proprietà", "Propiedad"}},
    {StockWord::TagColumn, {"Tag", "Kennung", "Balise", "Tag", "Etiqueta"}},
    {StockWord::ValueColumn, {"Value", "Wert", "Valeur", "Valore", "Valor"}},
    {StockWord::SizeBytes, {"%1 bytes", "%1 Bytes", "%1 octets", "%1 byte", "%1 bytes"}},
    {StockWord::SizeKilobytes, {"%1 KB", "%1 KB", "%1 Ko", "%1 KB", "%1 KB"}},
    {StockWord::AttachmentNumbered, {"Attachment %1", "Anlage %1", "Pièce jointe %1", "Allegato %1", "Adjunto %1"}},
    {StockWord::ValueTrue, {"true", "wahr", "vrai", "vero", "verdadero"}},
    {StockWord::ValueFalse, {"false", "falsch", "faux", "falso", "falso"}},
    {StockWord::ValueObject, {"(object)", "(Objekt)", "(objet)", "(oggetto)", "(objeto)"}},
    {StockWord::ValueError, {"error %1", "Fehler %1", "erreur %1", "errore %1", "error %1"}},
    {StockWord::ValueType, {"(type %1)", "(Typ %1)", "(type %1)", "(tipo %1)", "(tipo %1)"}},
    {StockWord::Save, {"&Save", "&Speichern", "&Enregistrer", "&Salva", "&Guardar"}},
    {StockWord::Send, {"Se&nd", "Se&nden", "E&nvoyer", "&Invia", "&Enviar"}},
    {StockWord::Close, {"&Close", "S&chließen", "&Fermer", "&Chiudi", "&Cerrar"}},
    {StockWord::NoSubject, {"(no subject)", "(kein Betreff)", "(sans objet)", "(nessun oggetto)", "(sin asunto)"}},
    {StockWord::Message, {"Message", "Nachricht", "Message", "Messaggio", "Mensaje"}},
    {StockWord::SaveChangesQuestion,
     {"Do you want to save the changes to \"%1\"?", "Möchten Sie die Änderungen an „%1“ speichern?",
      "Voulez-vous enregistrer les modifications apportées à « %1 » ?", "Salvare le modifiche apportate a \"%1\"?",
      "¿Desea guardar los cambios en \"%1\"?"}},
    {StockWord::ItemNotSaved,
     {"The item could not be saved.", "Das Element konnte nicht gespeichert werden.",
      "L'élément n'a pas pu être enregistré.", "Impossibile salvare l'elemento.", "No se pudo guardar el elemento."}},
    {StockWord::ItemNotSent,
     {"The item could not be sent.", "Das Element konnte nicht gesendet werden.", "L'élément n'a pas pu être envoyé.",
      "Impossibile inviare l'elemento.", "No se pudo enviar el elemento."}},
    {StockWord::ErrorCode, {"Error %1.", "Fehler %1.", "Erreur %1.", "Errore %1.", "Error %1."}},

    {StockWord::PageWithoutView,
     {"This page has nothing to show.", "Auf dieser Seite gibt es nichts anzuzeigen.",
      "Cette page n'a rien à afficher.", "Questa pagina non ha nulla da mostrare.",
      "Esta página no tiene nada que mostrar."}},
};

// Holds only when row i carries the word whose value is i, and the rows number exactly Count_.
// Example: with the Ok and Cancel rows swapped, the first row's word is 1 at i 0, so it fails. A
// row missing at the end leaves i short of Count_ and fails too.
constexpr bool InOrder()
{
    std::size_t i = 0;
    for (const Row& row : kWords)
        if (static_cast<std::size_t>(row.word) != i++)
            return false;
    return i == static_cast<std::size_t>(StockWord::Count_);
}
// StockText indexes kWords by the word's value, so this check at compile time is what makes that
// index land on the word's own row.
static_assert(InOrder(), "one row a word, in the order of StockWord");

// Only the primary language counts, so every regional variant of German, French, Italian or
// Spanish shares one column. Any other language gets English.
Language LanguageOf(LANGID language)
{
    switch (PRIMARYLANGID(language)) {
    case LANG_GERMAN: return German;
    case LANG_FRENCH: return French;
    case LANG_ITALIAN: return Italian;
    case LANG_SPANISH: return Spanish;
    default: return English;
    }
}

} // namespace

std::string StockText(StockWord word)
{
    const auto index = static_cast<std::size_t>(word);
    // A value past the table, such as Count_ itself or a cast from an unknown number, gives an
    // empty string rather than a read past the end.
    if (index >= std::size(kWords))
        return {};
    // The language is asked for on every call and never kept here, so a change of the thread's UI
    // language shows in the next lookup.
    return kWords[index].text[LanguageOf(GetThreadUILanguage())];
}

std::string StockText(StockWord word, std::string_view argument)
{
    std::string text = StockText(word);
    // Only the first "%1" is replaced; a text without one comes back unchanged. Example:
    // AttachmentsPage in English with argument "3" gives "Attachments (3)". A "%1" inside the
    // argument is not expanded again, since the search runs once.
    if (const auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace platform
