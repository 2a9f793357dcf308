// The Ukrainian "translation" table: the Russian table converted by the
// phrase and fragment rules, with the hand-written sections on top.
import russian from '../../locales/ru/translation.json';
import sections from '../../locales/ua/sections.json';
import profileSafety from '../../locales/ua/profile-safety.json';
import { deriveUkrainianTable } from './ukrainian';
import { ukrainianRules } from './ukrainianRules';

export const ukrainianTable = deriveUkrainianTable(russian, ukrainianRules, sections, {
  profile: { safety: profileSafety },
});
