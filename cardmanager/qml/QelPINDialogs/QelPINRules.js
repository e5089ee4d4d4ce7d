.pragma library
.import QelPinPatterns 1.0 as Patterns
// The checks of the PIN dialogs: which message Ok shows when the entries
// are not acceptable (the first that applies), and the order of the
// virtual keyboard's digits.

// A rule for one kind of PIN: { min, max, regexp }; the pattern matches
// the whole text, as the field's validator does.
function matches(rule, text) {
    return Patterns.PinPatterns.matches(rule.regexp, text)
}
function acceptable(rule, text) {
    return matches(rule, text) && text.length >= rule.min && text.length <= rule.max
}

// The error of the unblock and change dialogs, or null when Ok may store
// the entries. `first` is the PUK (or the current PIN, when `firstIsPin`),
// `newPin` and `again` the new PIN twice. The result is { key, args }.
function unblockError(first, newPin, again, firstRule, pinRule, firstIsPin, firstPinName) {
    if (acceptable(firstRule, first) && acceptable(pinRule, newPin) && newPin === again)
        return null
    if (!firstIsPin && first.length < firstRule.min)
        return { key: "%3 has to be from %1 to %2 figures long.", args: [firstRule.min, firstRule.max, firstPinName] }
    if ((firstIsPin && first.length < firstRule.min) || newPin.length < pinRule.min)
        return { key: "PIN has to be from %1 to %2 figures long.", args: [pinRule.min, pinRule.max] }
    if (newPin !== again)
        return { key: "PinsNotEqual", args: [] }
    if (!acceptable(firstRule, first))
        return { key: "%1 does not conform to %1 policy", args: [firstPinName] }
    return { key: "%1 does not conform to %1 policy", args: ["PIN"] }
}

// The error of the initialisation dialog, or null; without a PUK
// (`withPuk` false) only the PIN pair counts.
function initializeError(puk, pukAgain, pin, pinAgain, pukRule, pinRule, withPuk) {
    var pukOk = !withPuk || (acceptable(pukRule, puk) && puk === pukAgain)
    if (pukOk && acceptable(pinRule, pin) && pin === pinAgain)
        return null
    if (withPuk && puk.length < pukRule.min)
        return { key: "PUK has to be from %1 to %2 figures long.", args: [pukRule.min, pukRule.max] }
    if (withPuk && puk !== pukAgain)
        return { key: "PuksNotEqual", args: [] }
    if (pin.length < pinRule.min)
        return { key: "PIN has to be from %1 to %2 figures long.", args: [pinRule.min, pinRule.max] }
    if (pin !== pinAgain)
        return { key: "PinsNotEqual", args: [] }
    if (withPuk && !acceptable(pukRule, puk))
        return { key: "%1 does not conform to %1 policy", args: ["PUK"] }
    return { key: "%1 does not conform to %1 policy", args: ["PIN"] }
}

// Whether a pair of entries shows the "not equal" warning: equal lengths,
// different texts (and, for the new PINs of the unblock dialog, both
// acceptable).
function pairDiffers(text, again) {
    return text.length > 0 && text.length === again.length && text !== again
}

// The keyboard's digits: 1 to 9 and 0, shuffled with Fisher-Yates when
// `randomized`; `random` gives numbers in [0, 1).
function keyboardDigits(randomized, random) {
    var digits = [1, 2, 3, 4, 5, 6, 7, 8, 9, 0]
    if (!randomized)
        return digits
    for (var i = digits.length - 1; i > 0; --i) {
        var j = Math.floor(random() * (i + 1))
        var kept = digits[i]
        digits[i] = digits[j]
        digits[j] = kept
    }
    return digits
}
