import phrases from '../../locales/ua/phrases.json';
import fragments from '../../locales/ua/fragments.json';
import type { UkrainianRules } from './ukrainian';

export const ukrainianRules: UkrainianRules = {
  phrases,
  fragments: fragments as Array<[string, string]>,
};
