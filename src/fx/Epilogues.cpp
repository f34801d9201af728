// The epilogues' texts and their order: story content of the game.
#include <string>
#include <utility>

#include "fx/PostCredits.h"

namespace fx {

namespace {

using Kind = EpilogueStep::Kind;
using Bg = EpilogueBg;

// Builds a sequence step by step, in the epilogues' own shorthand.
struct Sequence {
    // Held in playing order; epilogueFor takes this list out of the finished sequence.
    std::vector<EpilogueStep> steps;

    // Like the other builders, it appends one step and returns the sequence itself, so that calls
    // chain. Fields the kind has no use for stay empty or zero.
    Sequence& T(std::string text) {
        steps.push_back({Kind::Type, std::move(text), std::nullopt, 0});
        return *this;
    }
    Sequence& P() {
        steps.push_back({Kind::Pause, {}, std::nullopt, 0});
        return *this;
    }
    Sequence& In(Bg bg) {
        steps.push_back({Kind::FadeIn, {}, bg, 0});
        return *this;
    }
    // A picture brought in by In is named again here when it goes; the cards that are text alone
    // call this without an argument.
    Sequence& Out(std::optional<Bg> bg = std::nullopt) {
        steps.push_back({Kind::FadeOut, {}, bg, 0});
        return *this;
    }
    Sequence& Flash() {
        steps.push_back({Kind::Flash, {}, std::nullopt, 0});
        return *this;
    }
    // The one builder that fills in the seconds.
    Sequence& Wait(float seconds) {
        steps.push_back({Kind::Wait, {}, std::nullopt, seconds});
        return *this;
    }
    Sequence& Finish() {
        steps.push_back({Kind::Finish, {}, std::nullopt, 0});
        return *this;
    }
};

// The line breaks push the words down the card: "Amnesia" becomes ten breaks, The End, four breaks
// and then 'Amnesia' in single quotes.
std::string closingCard(const std::string& title) {
    return std::string(10, '\n') + "The End" + std::string(4, '\n') + "'" + title + "'";
}

// Told by both heroStart and amnesia, so a change of wording here reaches the Amnesia, Death of a
// Hero and Meltdown endings alike.
const char* const directorDead =
    "Two weeks later, Dr. Aurel Voss, lead director of the Marrow Point research site, was "
    "found dead in his apartment.\n\nThe police speak of a perfect murder: no forced entry, "
    "no witnesses, not a single trace.";

// The first steps Death of a Hero and Meltdown share.
Sequence heroStart(bool jorvekReturns) {
    // Returned without a closing card or Finish, because the caller still appends its own steps. A
    // new caller has to end the sequence itself.
    Sequence s;
    s.T("BREAKING NEWS\n\nA second explosion at the Marrow Point research site ruptured its "
        "containment overnight. The authorities confirm that no populated area is at risk.")
        .P()
        .Out();
    s.T("THREE MONTHS LATER\n\nHollin Dyer Biotech, owner of the site, faces allegations of "
        "manslaughter, kidnapping and unlawful research carried out on hidden underground "
        "levels.")
        .P()
        .Out();
    s.T(directorDead).Flash().P().Out();
    s.In(Bg::TAVIK_ISOBRA)
        .T("YEARS LATER\n\nTavik's band releases its second album. Its manager, Isobra, "
           "booked the tour before the first song was finished.")
        .P()
        .Out(Bg::TAVIK_ISOBRA);
    // Jorvek's card comes last in the shared part, so leaving it out does not disturb the steps
    // before it.
    if (jorvekReturns) {
        s.In(Bg::JORVEK)
            .T("A film series thought long dead is coming back, and Jorvek returns in the role "
               "that made him famous.")
            .P()
            .Out(Bg::JORVEK);
    }
    return s;
}

// The numbers in the texts have to add up to the eleven feared dead. With Wenna alive: seven
// found, Roskel dead, three missing. Without her: six found, Roskel dead, four missing. Change the
// count and the lists of missing together.
Sequence amnesia(bool wennaAlive) {
    Sequence s;
    // The first piece must be a std::string, since two plain literals or pointers cannot be joined
    // with +.
    s.T(std::string("BREAKING NEWS\n\nThe quarantine of the Marrow Point research site has "
                    "been lifted. Of the eleven people feared dead, ") +
        (wennaAlive ? "seven" : "six") +
        " were found alive. They are in hospital and are to be discharged within two weeks.")
        .P()
        .Out();
    s.In(Bg::ROSKEL)
        .T("\"The survivors show damage to one small area of the brain, and all of them have "
           "lost their memories of the past weeks,\" a doctor said.\n\nRoskel was found dead "
           "inside the facility.")
        .P()
        .Out(Bg::ROSKEL);
    // Alive, Wenna gets a card of her own after the three missing; otherwise she joins the
    // missing, on a picture that includes her.
    if (wennaAlive) {
        s.In(Bg::SOLENNE_ISOBRA_NADRIC)
            .T("The police are still looking for three missing people: Solenne, Isobra and "
               "Nadric.")
            .P()
            .Out(Bg::SOLENNE_ISOBRA_NADRIC);
        s.In(Bg::WENNA)
            .T("THREE MONTHS LATER\n\nWenna resigned, moved to the coast with her husband and "
               "works as a nurse. She never knew why she felt she had to leave.")
            .P()
            .Out(Bg::WENNA);
    } else {
        s.In(Bg::WENNA_SOLENNE_ISOBRA_NADRIC)
            .T("The police are still looking for four missing people: Wenna, Solenne, Isobra "
               "and Nadric.")
            .P()
            .Out(Bg::WENNA_SOLENNE_ISOBRA_NADRIC);
    }
    s.In(Bg::CORLAN)
        .T("Corlan was convicted of stealing trade secrets from his employer. He never found "
           "out who tipped them off.")
        .P()
        .Out(Bg::CORLAN);
    s.In(Bg::JORVEK).T("Jorvek lives his dream as a mildly successful actor.").P().Out(Bg::JORVEK);
    s.In(Bg::TAVIK)
        .T("Tavik's band finally debuts and prepares its first tour, managed by his fiancee. "
           "The names of the missing never meant anything to him.")
        .P()
        .Out(Bg::TAVIK);
    s.T(directorDead).Flash().P().Out();
    s.In(Bg::SIVANNE)
        .T("Hevrin won the lottery twice, left his job in security and founded a software "
           "security firm with his sister Sivanne. He never understood how he knew the "
           "numbers.")
        .P()
        .Out(Bg::SIVANNE);
    s.T(closingCard("Amnesia")).P().Finish();
    return s;
}

Sequence deathOfAHero(bool jorvekReturns) {
    Sequence s = heroStart(jorvekReturns);
    s.T(closingCard("Death of a Hero")).P().Finish();
    return s;
}

// The flag chooses two things: whether heroStart adds Jorvek's card, and which title closes the
// sequence. Sivanne's card is in both.
Sequence meltdown(bool trueMeltdown) {
    Sequence s = heroStart(trueMeltdown);
    s.In(Bg::SIVANNE)
        .T("Pranksters took over the city's advertising panels for a night through a flaw "
           "that Sivanne, now head of a security firm, had made public a year before.")
        .P()
        .Out(Bg::SIVANNE);
    s.T(closingCard(trueMeltdown ? "True Meltdown" : "Meltdown")).P().Finish();
    return s;
}

Sequence demoEnd() {
    Sequence s;
    // The only sequence that opens with a wait, 2.5 seconds before the text.
    s.Wait(2.5f)
        .T("Thank you for playing the first two chapters of Kelvane.\n\nMore of the story "
           "awaits in the full version: what happened at Marrow Point, and who is still "
           "answering.\n\nTell us what you thought. Sivanne reads every message.")
        .P()
        .Out()
        .Finish();
    return s;
}

}  // namespace

const char* epilogueBgName(EpilogueBg bg) {
    // There is no default case, so a compiler that checks switches can point out a picture added
    // to the enum but not here. Count, which is no picture, falls through to the empty name below.
    switch (bg) {
        case Bg::NONE:
            return "bg_NONE";
        case Bg::TAVIK:
            return "bg_TAVIK";
        case Bg::TAVIK_ISOBRA:
            return "bg_TAVIK_ISOBRA";
        case Bg::SOLENNE_ISOBRA_NADRIC:
            return "bg_SOLENNE_ISOBRA_NADRIC";
        case Bg::MIRRA:
            return "bg_MIRRA";
        case Bg::CORLAN:
            return "bg_CORLAN";
        case Bg::JORVEK:
            return "bg_JORVEK";
        case Bg::WENNA:
            return "bg_WENNA";
        case Bg::WENNA_SOLENNE_ISOBRA_NADRIC:
            return "bg_WENNA_SOLENNE_ISOBRA_NADRIC";
        case Bg::ROSKEL:
            return "bg_ROSKEL";
        case Bg::SIVANNE:
            return "bg_SIVANNE";
        case Bg::Count:
            break;
    }
    return "";
}

// Names must match exactly, including case. An unknown name gives nullopt rather than an empty
// list, so the caller can tell that there is no epilogue. The steps are built anew on each call
// and belong to the caller.
std::optional<std::vector<EpilogueStep>> epilogueFor(const std::string& endingName) {
    if (endingName == "AMNESIA_0" || endingName == "AMNESIA_1") {
        // The last character carries the variant: "AMNESIA_1" ends in '1', so Wenna is alive;
        // "AMNESIA_0" gives false. Reading back() needs a string that is not empty, which the
        // comparison above ensures.
        return amnesia(endingName.back() == '1').steps;
    }
    if (endingName == "DEATH_OF_A_HERO_0" || endingName == "DEATH_OF_A_HERO_1") {
        return deathOfAHero(endingName.back() == '1').steps;
    }
    if (endingName == "MELTDOWN" || endingName == "TRUE_MELTDOWN") {
        // Here the variant is in the whole name, not in a final digit.
        return meltdown(endingName == "TRUE_MELTDOWN").steps;
    }
    if (endingName == "DEMO_END") {
        return demoEnd().steps;
    }
    return std::nullopt;
}

}  // namespace fx
