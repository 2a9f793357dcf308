// Builds the Ukrainian table from the Russian one: whole-phrase swaps first,
// otherwise ordered fragment replacements, then hand-written sections on top.
export type TranslationValue = string | number | boolean | null | TranslationValue[] | TranslationTree;
export interface TranslationTree {
  [key: string]: TranslationValue;
}

export interface UkrainianRules {
  /** Whole Russian texts and their Ukrainian counterparts. */
  phrases: Readonly<Record<string, string>>;
  /** Russian fragments and their replacements, applied in this order. */
  fragments: ReadonlyArray<readonly [string, string]>;
}

export function convertText(text: string, rules: UkrainianRules): string {
  if (Object.prototype.hasOwnProperty.call(rules.phrases, text)) {
    return rules.phrases[text];
  }
  let result = text;
  for (const [from, to] of rules.fragments) {
    result = result.split(from).join(to);
  }
  return result;
}

export function convertValue<T extends TranslationValue>(value: T, rules: UkrainianRules): T;
export function convertValue(value: TranslationValue, rules: UkrainianRules): TranslationValue {
  if (typeof value === 'string') {
    return convertText(value, rules);
  }
  if (Array.isArray(value)) {
    return value.map((item) => convertValue(item, rules));
  }
  if (value !== null && typeof value === 'object') {
    const converted: TranslationTree = {};
    for (const [key, item] of Object.entries(value)) {
      converted[key] = convertValue(item, rules);
    }
    return converted;
  }
  return value;
}

/**
 * Converts every text of `russian`, then replaces whole sections by the
 * hand-written ones in `sections` and merges `nested` one level down
 * (e.g. `{ profile: { safety } }` keeps the converted rest of `profile`).
 */
export function deriveUkrainianTable(
  russian: TranslationTree,
  rules: UkrainianRules,
  sections: TranslationTree = {},
  nested: Record<string, TranslationTree> = {},
): TranslationTree {
  const table: TranslationTree = { ...convertValue(russian, rules), ...sections };
  for (const [section, additions] of Object.entries(nested)) {
    const current = table[section];
    const base = current !== null && typeof current === 'object' && !Array.isArray(current) ? current : {};
    table[section] = { ...base, ...additions };
  }
  return table;
}
