// The in-chat search: while open, only the messages that match are drawn.
import { useCallback, useMemo, useState } from 'react';
import type { Message } from '../../types';
import { searchMessages } from '../threadRules';

export function useThreadSearch(messages: readonly Message[]) {
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchText, setSearchText] = useState('');
  const found = useMemo(
    () => (searchOpen ? searchMessages(messages, searchText) : messages),
    [messages, searchOpen, searchText],
  );
  const toggleSearch = useCallback(() => {
    setSearchOpen((open) => !open);
    setSearchText('');
  }, []);
  return { searchOpen, searchText, setSearchText, toggleSearch, found };
}
